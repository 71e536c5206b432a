#version 330 core
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 i_m0;
layout(location = 4) in vec4 i_m1;
layout(location = 5) in vec4 i_m2;
layout(location = 6) in vec4 i_m3;
layout(location = 7) in vec4 i_color;
layout(location = 8) in vec4 i_emission;
layout(location = 9) in vec4 i_blend;
uniform mat4 u_viewProj;
out vec3 v_worldPos;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_color;
out vec3 v_emission;
out vec4 v_blend;
void main() {
    mat4 m = mat4(i_m0, i_m1, i_m2, i_m3);
    vec4 wp = m * vec4(a_pos, 1.0);
    v_worldPos = wp.xyz;
    // Placements are translate-rotate-scale, so the inverse transpose of the upper 3x3
    // is the matrix with each column divided by its squared length: no per-vertex inverse.
    mat3 r = mat3(m);
    vec3 s2 = vec3(dot(r[0], r[0]), dot(r[1], r[1]), dot(r[2], r[2]));
    v_normal = r * (a_normal / max(s2, vec3(1e-12)));
    v_uv = a_uv;
    v_color = i_color;
    v_emission = i_emission.rgb;
    v_blend = i_blend;
    gl_Position = u_viewProj * wp;
}
