#version 330 core
in vec3 v_dir;
uniform int u_mode; // 0: sky gradient, 1: flat colour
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
    float y = normalize(v_dir).y;
    // Above the horizon towards the top colour, below it towards the bottom one: one
    // pow with the exponent of the side.
    bool up = y >= 0.0;
    vec4 c = mix(u_skyHorizon, up ? u_skyTop : u_skyBottom, pow(abs(y), up ? 0.6 : 0.4));
    // Dither by up to one 8-bit step (triangular noise from two samples) so the
    // gradient does not band into visible steps.
    float n = ign(gl_FragCoord.xy) + ign(gl_FragCoord.xy + vec2(113.0, 71.0)) - 1.0;
    o_color = vec4(c.rgb + vec3(n / 255.0), 1.0);
}
