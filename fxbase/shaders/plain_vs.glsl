#version 410 core
// Full-screen pass: the quad's clip-space position goes through unchanged and
// its texture coordinate reaches the fragment program as uv (0..1 over the target).
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
out vec2 uv;

void main()
{
	gl_Position = vPosition;
	uv = vUV;
}
