#version 410 core
// History capture: the visible part of the input stretched over the history target.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;

void main()
{
	fragColor = texture(inputTexture, uv * maxUV);
}
