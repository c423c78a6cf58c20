#version 410 core
// Debris piece lists: one texel per screen tile of the drawing pass, holding
// one bit per piece (piece i: word i / 32, bit i % 32) that can touch a pixel
// of the tile. The drawing then visits only the pieces of its pixel's tile,
// in piece order, so each pixel composites exactly the pieces it did when it
// visited all 96.
//
// A piece is listed when it is alive and its reach (the distance at which the
// drawing stops testing it: body, stretch, glow and halo all lie inside)
// comes within a pixel of the tile, or when its contact shadow can fall on
// the tile's part of the floor band. The reach is projected as the drawing
// projects it and widened a little, so that rounding can never drop a piece
// the drawing would have used; beyond the shadow's reach its Gaussian
// underflows to exactly 0. A comparison with a value that is not a number
// lists the piece: the drawing then decides as it always did.
in vec2 uv;
layout(location = 0) out uvec4 pieceBits;
uniform sampler2D s0Tex;  // position xy, velocity xy
uniform sampler2D s1Tex;  // life, gravity, angle, spin
uniform sampler2D s2Tex;  // size, seed, spawned, life scale
uniform sampler2D s3Tex;  // depth z, depth velocity, tilt, tilt speed
uniform float lastDt;
uniform float aspect;
uniform float mStretch;
uniform float mExpand;
uniform float mFlutA;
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
	vec2 C = vec2(aspect * 0.5, 0.5);
	bool inFloorBand = lo.y < kFloorBand;

	uvec4 bits = uvec4(0u);
	for (int i = 0; i < 96; ++i)
	{
		vec4 S0 = texelFetch(s0Tex, ivec2(i, 0), 0);
		float life = texelFetch(s1Tex, ivec2(i, 0), 0).x;
		float size = texelFetch(s2Tex, ivec2(i, 0), 0).x;
		float z = texelFetch(s3Tex, ivec2(i, 0), 0).x;

		float persp = 2.0 / max(2.0 + z, 0.35);
		vec2 cp = C + (vec2(S0.x * aspect, S0.y) - C) * persp;
		float spd = length(vec2(S0.z * aspect, S0.w) * persp);
		float sz0 = size * persp;
		float ext = sz0 * (1.0 + 8.0 * mStretch * spd) * (1.0 + mExpand) * 1.7 + 0.2 * mFlutA + 1.5 * spd * lastDt;
		vec2 away = outside(cp, loP, hiP);
		bool reaches = !(length(away) > ext * 1.0001 + 1e-5) && !(life <= 0.0);

		float hgt = S0.y - 0.03;
		bool shadows = inFloorBand && hgt < 0.2 && life >= 0.001 &&
		               !(away.x * away.x > kShadowUnderflow * max(2.0 * sz0 * sz0, 0.000001));

		if (reaches || shadows)
			bits[i / 32] |= 1u << uint(i % 32);
	}
	pieceBits = bits;
}
