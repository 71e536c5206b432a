#version 330 core
uniform mat4 u_invViewProj;
out vec3 v_dir;
void main() {
    // One triangle that covers the viewport, at the far plane: drawn after the opaque
    // surfaces with the depth test, the sky is shaded only where none of them is.
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(p, 1.0, 1.0);
    // The view ray through this corner. Points of the near and of the far plane each
    // move linearly across the screen, so their difference interpolates exactly and the
    // pixels only normalise it.
    vec4 nearP = u_invViewProj * vec4(p, -1.0, 1.0);
    vec4 farP = u_invViewProj * vec4(p, 1.0, 1.0);
    v_dir = farP.xyz / farP.w - nearP.xyz / nearP.w;
}
