#version 410 core
// The pass-through baseline: the input copied into the host framebuffer.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;

void main()
{
	fragColor = texture(inputTexture, uv);
}
