#version 410 core
// Plain copy: drawn over the host viewport, linear filtering scales the
// reduced-size picture up to the viewport.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;

void main()
{
	fragColor = texture(src, uv);
}
