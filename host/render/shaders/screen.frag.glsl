#version 330 core
in vec2 v_ndc;
uniform int u_mode; // 0: sky gradient, 1: flat colour
uniform mat4 u_invViewProj;
uniform vec4 u_color;
uniform vec4 u_skyTop;
uniform vec4 u_skyHorizon;
uniform vec4 u_skyBottom;
out vec4 o_color;
void main() {
    if (u_mode == 1) {
        o_color = u_color;
        return;
    }
    vec4 nearP = u_invViewProj * vec4(v_ndc, -1.0, 1.0);
    vec4 farP = u_invViewProj * vec4(v_ndc, 1.0, 1.0);
    vec3 dir = normalize(farP.xyz / farP.w - nearP.xyz / nearP.w);
    float y = dir.y;
    vec4 c = y >= 0.0 ? mix(u_skyHorizon, u_skyTop, pow(y, 0.6))
                      : mix(u_skyHorizon, u_skyBottom, pow(-y, 0.4));
    o_color = vec4(c.rgb, 1.0);
}
