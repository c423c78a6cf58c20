#version 410 core
// Temporal smoothing of the mask field. Each channel follows the new value at
// least at rate amin per frame, and at once where it changed by 0.35 or more:
// a flickering key is steadied while real movement gets through.
// While warm is 0 the history is not valid yet and the current field passes.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;

void main()
{
	vec4 c = texture(curTex, uv);
	vec4 p = texture(prevTex, uv);
	vec4 a = clamp(amin + smoothstep(0.06, 0.35, abs(c - p)), 0.0, 1.0);
	fragColor = warm > 0.5 ? mix(p, c, a) : c;
}
