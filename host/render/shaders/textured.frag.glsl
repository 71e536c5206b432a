#version 330 core
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_tex;
out vec4 o_color;
void main() {
    vec4 c = v_color * texture(u_tex, v_uv);
    if (c.a <= 0.002) discard;
    o_color = c;
}
