#version 330 core
in vec2 v_ndc;
uniform int u_mode; // 0: sky gradient, 1: flat colour
uniform mat4 u_invViewProj;
uniform vec4 u_color;
uniform vec4 u_skyTop;
uniform vec4 u_skyHorizon;
uniform vec4 u_skyBottom;
out vec4 o_color;
// Interleaved gradient noise in [0, 1): a fixed pattern per pixel, so frames stay the
// same run after run.
float ign(vec2 p) { return fract(52.9829189 * fract(dot(p, vec2(0.06711056, 0.00583715)))); }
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
    // Dither by up to one 8-bit step (triangular noise from two samples) so the
    // gradient does not band into visible steps.
    float n = ign(gl_FragCoord.xy) + ign(gl_FragCoord.xy + vec2(113.0, 71.0)) - 1.0;
    o_color = vec4(c.rgb + vec3(n / 255.0), 1.0);
}
