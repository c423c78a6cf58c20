#version 410 core
// Debris piece lists: one texel per screen tile of the drawing pass, holding
// one bit per piece (piece i: word i / 32, bit i % 32) that can touch a pixel
// of the tile. The drawing then visits only the pieces of its pixel's tile,
// in piece order, so each pixel composites exactly the pieces it did when it
// visited all 96.
//
// A piece is listed when it is alive and its reach (the reach pass: beyond
// it the piece leaves a pixel untouched) comes within a pixel of the tile,
// or when its contact shadow can fall on the tile's part of the floor band.
// The reach is projected as the drawing projects it and widened a little, so
// that rounding can never drop a piece the drawing would have used; beyond
// the shadow's reach its Gaussian underflows to exactly 0. A comparison with a value that is not a number
// lists the piece: the drawing then decides as it always did.
in vec2 uv;
layout(location = 0) out uvec4 pieceBits;
uniform sampler2D reachTex;  // per piece: row 0 centre, reach, life; row 1 size, y
uniform float aspect;
uniform vec2 tileUV;   // one tile of the drawing pass, in its 0..1 coordinates
uniform vec2 pixelUV;  // one pixel of the drawing pass, in the same units

// exp(-x) is exactly 0 in single precision for every x above about 104.
const float kShadowUnderflow = 110.0;
const float kFloorBand = 0.08;

// Distance from p to the box [lo, hi] (0 inside).
vec2 outside(vec2 p, vec2 lo, vec2 hi)
{
	return max(max(lo - p, p - hi), vec2(0.0));
}

void main()
{
	vec2 tile = floor(gl_FragCoord.xy);
	vec2 lo = tile * tileUV - pixelUV;
	vec2 hi = (tile + 1.0) * tileUV + pixelUV;
	vec2 loP = vec2(lo.x * aspect, lo.y);
	vec2 hiP = vec2(hi.x * aspect, hi.y);
	bool inFloorBand = lo.y < kFloorBand;

	uvec4 bits = uvec4(0u);
	for (int i = 0; i < 96; ++i)
	{
		vec4 R = texelFetch(reachTex, ivec2(i, 0), 0);
		float life = R.w;
		vec2 away = outside(R.xy, loP, hiP);
		bool reaches = !(length(away) > R.z * 1.0001 + 1e-5) && !(life <= 0.0);

		bool shadows = false;
		if (inFloorBand)
		{
			vec2 sizeAndY = texelFetch(reachTex, ivec2(i, 1), 0).xy;
			float sz0 = sizeAndY.x;
			float hgt = sizeAndY.y - 0.03;
			shadows = hgt < 0.2 && life >= 0.001 &&
			          !(away.x * away.x > kShadowUnderflow * max(2.0 * sz0 * sz0, 0.000001));
		}

		if (reaches || shadows)
			bits[i / 32] |= 1u << uint(i % 32);
	}
	pieceBits = bits;
}
