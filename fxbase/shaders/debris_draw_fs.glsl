#version 410 core
// Debris drawing: one full-screen pass over the host viewport that composites
// the effect's picture with every living piece. Each piece is projected with a
// simple perspective (camera 2 frame heights away), shaped by the material's
// shape, lit, and put in front of the picture (flying at the camera, z < -0.05)
// or behind it. Self-lit pieces add glow, pieces near the floor cast a contact
// shadow behind the picture. No blending state is used: the compositing is
// done here, and the result is always valid premultiplied RGBA.
//
// The pass is drawn tile by tile (the tiles' vertex program), and a pixel
// visits only the pieces listed for its tile (the lists pass), in piece
// order; every other piece would have left it untouched. Without lists
// (useLists 0) every tile lists all 96. Above the floor band, where no
// contact shadow falls, a listed piece beyond its reach (the reach pass:
// beyond it the piece leaves the pixel untouched) is turned away after that
// one read, the reach widened a little so that rounding never turns away a
// piece that would have shown. The pixel's position comes from its window
// coordinates, so that every tile computes it alike.
//
// The uniforms tileHasPieces and mLife to mShape may be fixed as constants
// by #defines after their declarations: a program per material, which draws
// what this one draws with that row's values, and one for the tiles that
// list no piece, without the piece loop.
//
// Shapes (mShape): 0 torn fragment, 1 polygon, 2 leaf, 3 liquid drop, 4 cloud,
// 5 glowing point, 6 spark streak, 7 round grain, 8 and above square pixel.
flat in uvec3 tilePieces;  // the pixel's tile's list (the tiles' vertex program)
out vec4 fragColor;
uniform sampler2D fxTex;     // the effect's picture, premultiplied
uniform sampler2D atlasTex;  // each piece's picture, 12 x 8 cells
uniform sampler2D s0Tex;     // position xy, velocity xy
uniform sampler2D s1Tex;     // life, gravity, angle, spin
uniform sampler2D s2Tex;     // size, seed, spawned, life scale
uniform sampler2D s3Tex;     // depth z, depth velocity, tilt, tilt speed
uniform sampler2D reachTex;     // per piece: projected centre, reach, life
uniform float useLists;
uniform vec4 viewRect;          // the drawing's viewport: origin and size in pixels
uniform float tileHasPieces;    // 0: the tile lists no piece, only the picture shows
uniform float lastDt;
uniform float aspect;
uniform float ptime;
uniform float mLife;
uniform float mStretch;
uniform float mExpand;
uniform float mTwinkle;
uniform float mAdditive;
uniform float mQuant;
uniform float mFlutA;
uniform float mFlutW;
uniform int mShape;

const float kPi = 3.14159265;
const float kFloorBand = 0.08;
const vec3 kKeyLight = vec3(-0.4472, 0.6202, 0.6202);
const vec2 kCells = vec2(12.0, 8.0);

float h21(vec2 p)
{
	p = fract(p * vec2(123.34, 456.21));
	p += dot(p, p + 45.32);
	return fract(p.x * p.y);
}

vec3 unpm(vec4 c, vec3 d)
{
	return c.a > 0.001 ? c.rgb / c.a : d;
}

float satan(float y, float x)
{
	return abs(x) + abs(y) < 1e-20 ? 0.0 : atan(y, x);
}

// The atlas cell of a piece at q (0..1 across the cell). Level 0 explicitly:
// the reads sit in divergent branches of the piece loop.
vec4 cellAt(vec2 tile, vec2 q)
{
	return textureLod(atlasTex, (tile + q) / kCells, 0.0);
}

// Specular highlight of the key light towards the viewer.
float specular(vec3 n, float power)
{
	return pow(max(dot(reflect(-kKeyLight, n), vec3(0.0, 0.0, 1.0)), 0.0), power);
}

// What a pixel accumulates over the pieces it visits.
vec2 uv;
vec2 P;
vec2 C;
vec4 front = vec4(0.0);
vec4 back = vec4(0.0);
vec3 glowF = vec3(0.0);
vec3 glowB = vec3(0.0);
float floorShadow = 0.0;
bool shiny;

// Light bounced from the effect around the pixel, and from the floor below it;
// the same for every piece, read once before the pixel visits its tile's
// pieces.
vec3 env;
vec3 floorColour;

void readLight()
{
	// The picture has no mipmaps: level 0 is what texture() reads.
	vec4 envS = textureLod(fxTex, uv + vec2(0.05 / aspect, 0.0), 0.0) +
	            textureLod(fxTex, uv - vec2(0.05 / aspect, 0.0), 0.0) + textureLod(fxTex, uv + vec2(0.0, 0.05), 0.0) +
	            textureLod(fxTex, uv - vec2(0.0, 0.05), 0.0);
	env = unpm(envS / 4.0, vec3(0.0)) * min(envS.a / 4.0 + 0.15, 1.0);
	floorColour = unpm(textureLod(fxTex, vec2(uv.x, 0.04), 0.0), env);
}

// Piece i over this pixel.
void visitPiece(int i)
{
	vec4 S0 = texelFetch(s0Tex, ivec2(i, 0), 0);
	vec4 S1 = texelFetch(s1Tex, ivec2(i, 0), 0);
	vec4 S2 = texelFetch(s2Tex, ivec2(i, 0), 0);
	vec4 S3 = texelFetch(s3Tex, ivec2(i, 0), 0);
	vec2 pos = S0.xy;
	vec2 vel = S0.zw;
	float size = S2.x;
	float ph = S2.y;
	float z = S3.x;

	// Nearer is bigger.
	float persp = 2.0 / max(2.0 + z, 0.35);
	vec2 cp = C + (vec2(pos.x * aspect, pos.y) - C) * persp;
	vec2 vP = vec2(vel.x * aspect, vel.y) * persp;
	float spd = length(vP);
	float sz0 = size * persp;

	float ext = sz0 * (1.0 + 8.0 * mStretch * spd) * (1.0 + mExpand) * 1.7 + 0.2 * mFlutA + 1.5 * spd * lastDt;
	vec2 dp0 = P - cp;

	// Contact shadow on the floor, behind the picture.
	float hgt = pos.y - 0.03;
	if (hgt < 0.2 && uv.y < kFloorBand)
	{
		vec2 sp = vec2(P.x - cp.x, 5.0 * (P.y - 0.03));
		float shadow = exp(-dot(sp, sp) / max(2.0 * sz0 * sz0, 0.000001)) * exp(-12.0 * max(hgt, 0.0)) *
		               (S1.x >= 0.001 ? 1.0 : 0.0) * 0.5;
		floorShadow = max(floorShadow, shadow);
	}

	if (length(dp0) > ext)
		return;
	float life = S1.x;
	if (life <= 0.0)
		return;

	float age = (1.0 - life) * mLife;
	// The last part of its life melts into a blur.
	float endB = 1.0 - smoothstep(0.0, 0.5, life);
	float sz = sz0 * (1.0 + mExpand * (1.0 - life)) * (1.0 + 0.35 * endB);

	vec2 dp = dp0 - vec2(mFlutA / max(mFlutW, 0.001) * sin(mFlutW * age + ph), 0.0) * persp;

	// One frame of shutter.
	float blurLen = spd * lastDt * 0.5 / max(sz, 0.0001);
	if (mShape != 3 && mShape != 6 && spd > 0.0001)
	{
		vec2 e = vP / spd;
		dp -= e * dot(dp, e) * (1.0 - 1.0 / (1.0 + blurLen));
	}

	if (mQuant > 0.5)
	{
		float q = max(sz, 0.004);
		dp = P - (floor(cp / q) + 0.5) * q;
	}

	float ang = S1.z;
	float tilt = S3.z;
	if (mFlutW > 0.0)
	{
		ang += 0.7 * sin(mFlutW * age + 1.3 * ph);
		tilt += 0.9 * sin(0.7 * mFlutW * age + ph);
	}
	float ct = cos(tilt);
	// Edge-on pieces are foreshortened; leaves glide mostly face-on.
	float fore = max(abs(ct), mShape == 2 ? 0.38 : 0.2);
	float ca = cos(ang);
	float sa = sin(ang);
	vec2 l = vec2(ca * dp.x + sa * dp.y, -sa * dp.x + ca * dp.y) / sz;
	vec2 lf = vec2(l.x / fore, l.y);

	vec3 n = normalize(vec3(ca * sin(tilt), sa * sin(tilt), ct));
	float dif = abs(dot(n, kKeyLight));
	float backside = ct < 0.0 ? 0.62 : 1.0;

	vec2 tile = vec2(float(i % 12), float(i / 12));
	vec2 tuv = clamp(lf * 0.5 + 0.5, 0.02, 0.98);
	float r = length(lf);
	float m = 0.0;
	vec4 c = vec4(0.0);
	float thick = 0.0;
	float emissive = 0.0;

	if (mShape == 1)
	{
		// Polygon with three to five sides.
		float nn = 3.0 + floor(3.0 * fract(0.37 * ph));
		float th = satan(lf.y, lf.x) + ph;
		float rp = cos(kPi / nn) / cos(mod(th, 2.0 * kPi / nn) - kPi / nn);
		m = 1.0 - smoothstep(0.82 * rp - 0.03, 0.82 * rp, r);
		thick = smoothstep(0.82 * rp - 0.1 - 0.35 * (1.0 - fore), 0.82 * rp - 0.02, r);
		c = cellAt(tile, tuv);
		c.rgb += 0.3 * thick * c.a;  // a cut edge catches light
	}
	else if (mShape == 2)
	{
		// Leaf with a midrib.
		float w = 0.42 * pow(max(1.0 - lf.y * lf.y, 0.0), 0.7);
		m = (1.0 - smoothstep(w - 0.05, w, abs(lf.x))) * (abs(lf.y) <= 1.0 ? 1.0 : 0.0);
		thick = 0.25 * smoothstep(w - 0.1, w - 0.02, abs(lf.x));
		c = cellAt(tile, tuv);
		c.rgb *= 0.85 + 0.3 * smoothstep(-0.4, 0.4, lf.x);
		c.rgb += vec3(0.12, 0.14, 0.05) * exp(-90.0 * lf.x * lf.x) * c.a;
	}
	else if (mShape == 3)
	{
		// Liquid drop: a clear body with a bright rim where it reflects the room.
		vec2 e = spd > 0.0001 ? vP / spd : vec2(0.0, -1.0);
		vec2 q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
		q.x /= 1.0 + 8.0 * mStretch * spd + blurLen;
		m = 1.0 - smoothstep(0.85, 1.0, length(q));
		vec3 body = unpm(cellAt(tile, vec2(0.5)), vec3(0.6));
		vec3 nd = vec3(0.9 * q, sqrt(max(1.0 - 0.81 * dot(q, q), 0.0)));
		float fr = (1.0 - nd.z) * (1.0 - nd.z) * (1.0 - nd.z);
		vec3 colour = mix(1.05 * body + 0.08, env + 0.6 * body + 0.25, fr) + vec3(1.0) * specular(nd, 50.0) * 1.6;
		c = vec4(colour, 0.85 + 0.15 * fr);
		n = nd;
		dif = 1.0;
		backside = 1.0;
	}
	else if (mShape == 4)
	{
		// Cloud of three soft, turning lobes.
		float rot = age * (0.6 + 0.4 * fract(ph));
		vec2 o1 = 0.45 * vec2(cos(ph + rot), sin(ph + rot));
		vec2 o2 = 0.4 * vec2(cos(1.7 * ph - rot), sin(1.7 * ph - rot));
		m = 0.32 * (exp(-2.2 * dot(l, l)) + 0.7 * exp(-3.0 * dot(l - o1, l - o1)) +
		            0.6 * exp(-3.5 * dot(l - o2, l - o2)));
		c = vec4(unpm(cellAt(tile, clamp(0.15 * l + 0.5, 0.02, 0.98)), vec3(0.5)), 1.0);
		emissive = mAdditive;
	}
	else if (mShape == 5)
	{
		// Glowing point with a cross flare.
		float tw = 0.55 + 0.45 * sin(ptime * (14.0 + 10.0 * fract(ph)) + 5.0 * ph);
		m = (exp(-14.0 * dot(l, l)) +
		     0.5 * (exp(-22.0 * abs(l.x)) * exp(-1.5 * l.y * l.y) + exp(-22.0 * abs(l.y)) * exp(-1.5 * l.x * l.x))) *
		    mix(1.0, tw, mTwinkle);
		c = vec4(1.6 * mix(unpm(cellAt(tile, vec2(0.5)), vec3(1.0)), vec3(1.0), 0.35), 1.0);
		emissive = 1.0;
	}
	else if (mShape == 6)
	{
		// Spark streak, white to orange to red as it cools.
		vec2 e = spd > 0.0001 ? vP / spd : vec2(0.0, 1.0);
		vec2 q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
		float len = 1.0 + 14.0 * mStretch * spd + blurLen;
		float along = clamp(q.x / len, -1.0, 0.3);
		m = exp(-6.0 * q.y * q.y) * smoothstep(-1.0, -0.2, along) * (1.0 - smoothstep(0.0, 0.3, q.x / len)) *
		    mix(1.0, 0.7 + 0.3 * sin(30.0 * ptime + 7.0 * ph), mTwinkle);
		float cool = smoothstep(0.0, 1.0, age / max(mLife, 0.001));
		vec3 hot = 1.8 * mix(unpm(cellAt(tile, vec2(0.5)), vec3(1.0, 0.7, 0.3)), vec3(1.0, 0.95, 0.8), 0.4);
		c = vec4(mix(hot, vec3(1.0, 0.35, 0.08), 0.6 * cool), 1.0);
		emissive = 1.0;
	}
	else if (mShape == 7)
	{
		// Round grain.
		m = 1.0 - smoothstep(0.7, 1.0, length(l));
		c = vec4(unpm(cellAt(tile, vec2(0.5)), vec3(0.7)) * (0.8 + 0.4 * h21(vec2(float(i), 3.0))), 1.0);
	}
	else if (mShape >= 8)
	{
		// Square pixel; it blinks off in steps of 1/15 s.
		if (h21(vec2(float(i), floor(15.0 * ptime))) < 0.18)
			return;
		vec2 lq = dp / sz;
		float edgeDist = max(abs(lq.x), abs(lq.y));
		m = edgeDist <= 0.7 ? 1.0 : 0.0;
		thick = edgeDist >= 0.55 ? 0.4 : 0.0;
		c = cellAt(tile, clamp(0.5 * lq + 0.5, 0.02, 0.98));
	}
	else
	{
		// Torn fragment with a ragged outline.
		float th = satan(lf.y, lf.x);
		float rr = 0.72 + 0.14 * sin(3.0 * th + ph) + 0.08 * sin(5.0 * th + 1.7 * ph);
		m = 1.0 - smoothstep(rr - 0.06, rr, r);
		thick = 0.35 * smoothstep(rr - 0.12 - 0.25 * (1.0 - fore), rr - 0.04, r);
		c = cellAt(tile, tuv);
	}

	if (emissive < 0.5 && mShape != 3)
	{
		vec3 alb = unpm(c, vec3(0.5));
		float nearFloor = exp(-10.0 * max(pos.y - 0.03, 0.0));
		vec3 floorBounce = floorColour * 0.25 * nearFloor;
		vec3 colour = alb * (0.34 + 0.8 * dif) * backside + 0.45 * env * alb + floorBounce * alb;
		colour = mix(colour, 0.55 * colour, thick);  // the side is in shade
		if (shiny)
			colour += vec3(1.0) * specular(n, 40.0) * 0.8;
		c = vec4(min(colour, vec3(1.0)) * c.a, c.a);
	}

	c.rgb *= 0.72 + 0.56 * fract(3.17 * ph);
	if (mShape == 4)
	{
		// The same mass over a bigger area.
		float grow = 1.0 + mExpand * (1.0 - life);
		m /= grow * grow;
	}
	if (mShape == 5)
		m += 0.18 / (1.0 + 10.0 * dot(l, l));  // inverse-square halo

	float blob = 0.85 * exp(-1.6 * dot(lf, lf));
	m = mix(m, min(m, blob) + 0.35 * blob, endB) * (1.0 - 0.85 * endB);

	// Far pieces are hazier and dimmer.
	float dof = clamp(0.35 * abs(z), 0.0, 0.6);
	m *= 1.0 - 0.35 * dof;
	if (z > 0.0)
		c.rgb *= 1.0 - clamp(0.18 * z, 0.0, 0.45);
	m *= smoothstep(0.0, 0.3, life) / (1.0 + 0.3 * blurLen);
	if (m <= 0.001)
		return;

	bool inFront = z < -0.05;
	if (emissive > 0.0)
	{
		if (inFront)
			glowF += c.rgb * m * emissive;
		else
			glowB += c.rgb * m * emissive;
		c *= 1.0 - emissive;
	}
	c *= m;
	if (inFront)
		front = c + front * (1.0 - c.a);
	else
		back = c + back * (1.0 - c.a);
}

// The lowest piece left in a set of pieces (piece i: bit i % 32 of word
// i / 32), taken out of the set.
int takeLowestPiece(inout uvec3 pieces)
{
	int word = pieces.x != 0u ? 0 : (pieces.y != 0u ? 1 : 2);
	uint remaining = pieces[word];
	pieces[word] = remaining & (remaining - 1u);
	return 32 * word + findLSB(remaining);
}

// The pieces of the pixel's tile, lowest first: the pieces in order, later
// ones over earlier ones. A CPU rasterizer runs a loop's body as often as the
// busiest pixel of a block needs, so above the floor band a first, cheap loop
// keeps only the pieces whose reach takes in the pixel, and the costly visit
// runs for those alone.
void visitTilePieces()
{
	readLight();
	uvec3 bits = tilePieces;
	if (useLists > 0.5 && uv.y >= kFloorBand)
	{
		uvec3 reaching = uvec3(0u);
		while (bits != uvec3(0u))
		{
			int i = takeLowestPiece(bits);
			vec4 R = texelFetch(reachTex, ivec2(i, 0), 0);
			if (!(R.w <= 0.0 || length(P - R.xy) > R.z * 1.0001 + 1e-5))
				reaching[i / 32] |= 1u << uint(i % 32);
		}
		bits = reaching;
	}
	while (bits != uvec3(0u))
		visitPiece(takeLowestPiece(bits));
}

void main()
{
	uv = (gl_FragCoord.xy - viewRect.xy) / viewRect.zw;
	vec4 f = texture(fxTex, uv);
	P = vec2(uv.x * aspect, uv.y);
	C = vec2(aspect * 0.5, 0.5);
	shiny = mShape == 1 || mShape == 3 || mShape == 8;

	if (tileHasPieces > 0.5)
		visitTilePieces();

	vec4 gB = vec4(glowB, clamp(max(glowB.r, max(glowB.g, glowB.b)), 0.0, 1.0));
	vec4 gF = vec4(glowF, clamp(max(glowF.r, max(glowF.g, glowF.b)), 0.0, 1.0));
	vec4 behind = back + gB * (1.0 - back.a);
	behind = behind + vec4(0.0, 0.0, 0.0, floorShadow) * (1.0 - behind.a);
	vec4 res = f + behind * (1.0 - f.a);  // the effect over what lies behind it
	vec4 infront = front + gF * (1.0 - front.a);
	vec4 o = infront + res * (1.0 - infront.a);

	float alpha = clamp(o.a, 0.0, 1.0);
	fragColor = vec4(clamp(o.rgb, vec3(0.0), vec3(alpha)), alpha);
}
