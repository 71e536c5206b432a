#version 330 core
in vec3 v_worldPos;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
in vec3 v_emission;
in vec4 v_blend;
uniform sampler2D u_tex;
uniform int u_lit;
uniform vec3 u_ambient;
uniform vec3 u_cameraPos;
uniform int u_lightCount;
uniform vec4 u_lightPos[8];   // w = 0: xyz is the direction the light travels; w = 1: a point
uniform vec4 u_lightColor[8]; // rgb already scaled by intensity, a = range
out vec4 o_color;
void main() {
    vec4 albedo = v_color * texture(u_tex, v_uv);
    albedo.rgb = mix(albedo.rgb, v_blend.rgb, clamp(v_blend.a, 0.0, 1.0));
    vec3 c = albedo.rgb;
    if (u_lit == 1) {
        vec3 n = normalize(v_normal);
        if (!gl_FrontFacing) n = -n;
        vec3 toEye = normalize(u_cameraPos - v_worldPos);
        vec3 diffuse = u_ambient;
        vec3 spec = vec3(0.0);
        for (int i = 0; i < u_lightCount; ++i) {
            vec3 l;
            float att = 1.0;
            if (u_lightPos[i].w == 0.0) {
                l = normalize(-u_lightPos[i].xyz);
            } else {
                vec3 d = u_lightPos[i].xyz - v_worldPos;
                float dist = length(d);
                l = d / max(dist, 1e-5);
                float f = clamp(1.0 - dist / max(u_lightColor[i].a, 1e-5), 0.0, 1.0);
                att = f * f;
            }
            float ndl = max(dot(n, l), 0.0);
            diffuse += u_lightColor[i].rgb * ndl * att;
            if (ndl > 0.0) {
                vec3 h = normalize(l + toEye);
                spec += u_lightColor[i].rgb * pow(max(dot(n, h), 0.0), 32.0) * 0.25 * att;
            }
        }
        c = albedo.rgb * diffuse + spec;
    }
    o_color = vec4(c + v_emission, albedo.a);
}
