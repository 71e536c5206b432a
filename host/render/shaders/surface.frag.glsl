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
// The renderer builds one program per number of lights (it defines LIGHT_COUNT, 0 to
// the size of the arrays below): a loop of fixed length is unrolled, where a loop to a
// uniform count costs a software rasteriser far more per pixel.
#ifndef LIGHT_COUNT
#define LIGHT_COUNT 0
#endif
// One formula for both kinds of light, without branches (a software rasteriser runs
// every branch of a varying condition for every pixel): the vector to the light is
// xyz - worldPos * w, so w = 0 makes xyz the (unit) direction towards a directional
// light and w = 1 makes xyz a point light's position; distance fades by a.
uniform vec4 u_lightPos[8];   // xyz: unit direction towards the light (w = 0) or its position (w = 1)
uniform vec4 u_lightColor[8]; // rgb already scaled by intensity, a = 1 / range (0: no fade)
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
        for (int i = 0; i < LIGHT_COUNT; ++i) {
            vec3 d = u_lightPos[i].xyz - v_worldPos * u_lightPos[i].w;
            float d2 = max(dot(d, d), 1e-10);
            float inv = inversesqrt(d2);
            vec3 l = d * inv;
            float f = clamp(1.0 - d2 * inv * u_lightColor[i].a, 0.0, 1.0);
            float att = f * f;
            float ndl = max(dot(n, l), 0.0);
            vec3 lit = u_lightColor[i].rgb * att;
            diffuse += lit * ndl;
            // Blinn-Phong, exponent 32 as five squarings; only where the light reaches
            // the front of the surface.
            vec3 hv = l + toEye;
            float nh = max(dot(n, hv), 0.0) * inversesqrt(max(dot(hv, hv), 1e-12));
            float p = nh * nh;
            p *= p;
            p *= p;
            p *= p;
            p *= p;
            spec += lit * (ndl > 0.0 ? p * 0.25 : 0.0);
        }
        c = albedo.rgb * diffuse + spec;
    }
    o_color = vec4(c + v_emission, albedo.a);
}
