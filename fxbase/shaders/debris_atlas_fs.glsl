#version 410 core
// Debris atlas: 12 x 8 cells of 32 x 32 pixels, piece i in column i mod 12,
// row i div 12 (row 0 at the bottom). A piece born this frame gets the square
// patch of the effect's picture, two sizes wide, around its spawn point; every
// other cell is left as it is (nothing is written there). Premultiplied, like
// the picture.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D fxTex;
uniform sampler2D s0Tex;  // new state: position in xy
uniform sampler2D s2Tex;  // new state: size in x, spawned in z
uniform float aspect;

const vec2 kCells = vec2(12.0, 8.0);

void main()
{
	vec2 t = floor(uv * kCells);
	int i = clamp(12 * int(t.y) + int(t.x), 0, 95);
	vec4 s2 = texelFetch(s2Tex, ivec2(i, 0), 0);
	if (s2.z < 0.5)
		discard;
	vec2 c = texelFetch(s0Tex, ivec2(i, 0), 0).xy;
	vec2 loc = fract(uv * kCells) * 2.0 - 1.0;  // -1..1 across the cell
	fragColor = texture(fxTex, c + loc * s2.x * vec2(1.0 / aspect, 1.0));
}
