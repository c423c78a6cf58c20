// ---------------------------------------------------------------- VyxFX common
// Shared by the main, pre and state shaders of every effect. Positions p and
// uv are 0..1 over the visible picture, origin bottom left; "P-space" has
// height 1 and width ASPECT(). "PM" colours are premultiplied RGBA. Library
// reads clamp their position to 0..1 first. Expects resolution, time,
// inputTexture and the parameters Scope, Mask_Source, Luma_Key and Inertia to
// be declared before this text.

uniform vec2 maxUV;        // visible fraction of inputTexture
uniform sampler2D maskField; // r mask, g soft mask, b wide mask, a premultiplied luma
uniform vec2 fieldTexel;
uniform float beatClock;   // host bars elapsed, fractional

uniform sampler2D motionField; // r trail, g raw motion, b luma
vec4 motionAt(vec2 p) { return texture(motionField, clamp(p, 0.0, 1.0)); }

uniform sampler2D physField; // rg body velocity (units/s), ba spring displacement
vec2 bodyVel(vec2 p) { return texture(physField, clamp(p, 0.0, 1.0)).rg; }
vec2 inertiaD(vec2 p) { return texture(physField, clamp(p, 0.0, 1.0)).ba; }

uniform sampler2D stateTex;
uniform vec2 stateTexel;
uniform float stateDt;
uniform int stateIter;
vec4 stateAt(vec2 p) { return texture(stateTex, clamp(p, 0.0, 1.0)); }
// The texel of tex under p, unfiltered.
vec4 _texelUnder(sampler2D tex, vec2 p)
{
	ivec2 size = textureSize(tex, 0);
	return texelFetch(tex, clamp(ivec2(clamp(p, 0.0, 1.0) * vec2(size)), ivec2(0), size - 1), 0);
}
vec4 stateCell(vec2 p) { return _texelUnder(stateTex, p); }

uniform sampler2D echoTex0; // past frames, newest first
uniform sampler2D echoTex1;
uniform sampler2D echoTex2;
uniform sampler2D echoTex3;
uniform vec4 echoAge;
uniform int echoCount;
vec4 echoAt(int i, vec2 p)
{
	vec2 q = clamp(p, 0.0, 1.0);
	if (i == 0) return texture(echoTex0, q);
	if (i == 1) return texture(echoTex1, q);
	if (i == 2) return texture(echoTex2, q);
	return texture(echoTex3, q);
}

uniform sampler2D preTex;
uniform vec2 preTexel;
vec4 preAt(vec2 p) { return texture(preTex, clamp(p, 0.0, 1.0)); }
// Per-cell data: every texel of a cell holds the same values, so no filtering.
vec4 preCell(vec2 p) { return _texelUnder(preTex, p); }

#define PI 3.14159265359
#define TAU 6.28318530718

// ---- coordinates
float ASPECT() { return resolution.x / max(resolution.y, 1.0); }
float PX() { return 1.0 / max(resolution.y, 1.0); }
vec2 toP(vec2 uv) { return vec2(uv.x * ASPECT(), uv.y); }
vec2 toUV(vec2 P) { return vec2(P.x / ASPECT(), P.y); }
// Counter-clockwise rotation by a radians.
mat2 rot2(float a)
{
	float c = cos(a);
	float s = sin(a);
	return mat2(c, s, -s, c);
}

// ---- hashes: 0..1 from float arithmetic only, no integer bit tricks
float hash11(float p)
{
	p = fract(p * 0.1031);
	p *= p + 33.33;
	p *= p + p;
	return fract(p);
}

float hash21(vec2 p)
{
	vec3 q = fract(p.xyx * 0.1031);
	q += dot(q, q.yzx + 33.33);
	return fract((q.x + q.y) * q.z);
}

vec2 hash22(vec2 p)
{
	vec3 q = fract(p.xyx * vec3(0.1031, 0.1030, 0.0973));
	q += dot(q, q.yzx + 33.33);
	return fract((q.xx + q.yz) * q.zy);
}

vec3 hash32(vec2 p)
{
	vec3 q = fract(p.xyx * vec3(0.1031, 0.1030, 0.0973));
	q += dot(q, q.yxz + 33.33);
	return fract((q.xxy + q.yzz) * q.zyx);
}

// ---- noise
// Value noise, 0..1.
float vnoise(vec2 p)
{
	vec2 i = floor(p);
	vec2 f = fract(p);
	vec2 u = f * f * (3.0 - 2.0 * f);
	float a = hash21(i);
	float b = hash21(i + vec2(1.0, 0.0));
	float c = hash21(i + vec2(0.0, 1.0));
	float d = hash21(i + vec2(1.0, 1.0));
	return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

// 3D simplex noise, about -1..1. Lattice coordinates are reduced modulo 289 so
// the permutation polynomial stays exact in single precision.
vec3 _m289(vec3 x) { return x - floor(x * (1.0 / 289.0)) * 289.0; }
vec4 _m289(vec4 x) { return x - floor(x * (1.0 / 289.0)) * 289.0; }
vec4 _perm(vec4 x) { return _m289(((x * 34.0) + 1.0) * x); }
// First-order Taylor approximation of the inverse square root near 0.7.
vec4 _tis(vec4 r) { return 1.79284291400159 - 0.85373472095314 * r; }

float snoise(vec3 v)
{
	const vec2 C = vec2(1.0 / 6.0, 1.0 / 3.0);
	const vec4 D = vec4(0.0, 0.5, 1.0, 2.0);

	// First corner and the cell-relative position.
	vec3 i = floor(v + dot(v, C.yyy));
	vec3 x0 = v - i + dot(i, C.xxx);

	// The other three corners, ordered by the components of x0.
	vec3 g = step(x0.yzx, x0.xyz);
	vec3 l = 1.0 - g;
	vec3 i1 = min(g.xyz, l.zxy);
	vec3 i2 = max(g.xyz, l.zxy);
	vec3 x1 = x0 - i1 + C.xxx;
	vec3 x2 = x0 - i2 + C.yyy;
	vec3 x3 = x0 - D.yyy;

	i = _m289(i);
	vec4 p = _perm(_perm(_perm(
	             i.z + vec4(0.0, i1.z, i2.z, 1.0))
	           + i.y + vec4(0.0, i1.y, i2.y, 1.0))
	           + i.x + vec4(0.0, i1.x, i2.x, 1.0));

	// Gradients from a 7 x 7 grid folded onto an octahedron.
	float n_ = 0.142857142857; // 1/7
	vec3 ns = n_ * D.wyz - D.xzx;
	vec4 j = p - 49.0 * floor(p * ns.z * ns.z); // p mod 49
	vec4 x_ = floor(j * ns.z);
	vec4 y_ = floor(j - 7.0 * x_);
	vec4 x = x_ * ns.x + ns.yyyy;
	vec4 y = y_ * ns.x + ns.yyyy;
	vec4 h = 1.0 - abs(x) - abs(y);

	vec4 b0 = vec4(x.xy, y.xy);
	vec4 b1 = vec4(x.zw, y.zw);
	vec4 s0 = floor(b0) * 2.0 + 1.0;
	vec4 s1 = floor(b1) * 2.0 + 1.0;
	vec4 sh = -step(h, vec4(0.0));
	vec4 a0 = b0.xzyw + s0.xzyw * sh.xxyy;
	vec4 a1 = b1.xzyw + s1.xzyw * sh.zzww;

	vec3 p0 = vec3(a0.xy, h.x);
	vec3 p1 = vec3(a0.zw, h.y);
	vec3 p2 = vec3(a1.xy, h.z);
	vec3 p3 = vec3(a1.zw, h.w);
	vec4 norm = _tis(vec4(dot(p0, p0), dot(p1, p1), dot(p2, p2), dot(p3, p3)));
	p0 *= norm.x;
	p1 *= norm.y;
	p2 *= norm.z;
	p3 *= norm.w;

	vec4 m = max(0.6 - vec4(dot(x0, x0), dot(x1, x1), dot(x2, x2), dot(x3, x3)), 0.0);
	m = m * m;
	return 42.0 * dot(m * m, vec4(dot(p0, x0), dot(p1, x1), dot(p2, x2), dot(p3, x3)));
}

// Five octaves of value noise, 0..1 (0.96875 is the sum of the amplitudes).
float fbm2(vec2 p)
{
	float s = 0.0;
	float a = 0.5;
	for (int o = 0; o < 5; ++o)
	{
		s += a * vnoise(p);
		p = rot2(0.5) * p * 2.03 + 11.7;
		a *= 0.5;
	}
	return s / 0.96875;
}

// Four octaves of simplex noise, 0..1.
float fbm3(vec3 p)
{
	float s = 0.0;
	float a = 0.5;
	for (int o = 0; o < 4; ++o)
	{
		s += a * snoise(p);
		p = p * 2.02 + vec3(5.1, 1.7, 9.3);
		a *= 0.5;
	}
	return 0.5 + 0.5 * s / 0.9375;
}

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

// ---- input
// Straight colour of a premultiplied one; black where there is no coverage.
vec3 _unpremul(vec4 pm) { return pm.a > 1e-4 ? pm.rgb / pm.a : vec3(0.0); }
vec4 srcPM(vec2 p) { return texture(inputTexture, clamp(p, 0.0, 1.0) * maxUV); }
vec3 srcRGB(vec2 p) { return _unpremul(srcPM(p)); }

// ---- person mask at full resolution, honouring Scope and Mask_Source
float maskAt(vec2 p)
{
	vec4 c = srcPM(p);
	if (Scope < 0.5)
		return 1.0; // Full Frame
	int m = int(Mask_Source + 0.5);
	if (m == 1)
		return smoothstep(Luma_Key - 0.04, Luma_Key + 0.04, luma(_unpremul(c))) * step(1e-4, c.a);
	if (m == 2)
		return 1.0;
	return c.a;
}

vec4 field(vec2 p) { return texture(maskField, clamp(p, 0.0, 1.0)); }

// ---- 3D volume
// The relief gradients of the field at uv, differences two field texels
// apart: gB of the blurred mask (wide 0.65, soft 0.35), gL of the luma where
// the mask is on, gM of the crisp mask. F is the field at uv.
void _reliefGradients(vec2 uv, out vec4 F, out vec2 gB, out vec2 gL, out vec2 gM)
{
	vec2 e = 2.0 * fieldTexel;
	F = field(uv);
	vec4 dx = field(uv + vec2(e.x, 0.0)) - field(uv - vec2(e.x, 0.0));
	vec4 dy = field(uv + vec2(0.0, e.y)) - field(uv - vec2(0.0, e.y));
	gB = 0.65 * vec2(dx.b, dy.b) + 0.35 * vec2(dx.g, dy.g);
	gL = vec2(dx.a, dy.a) * step(0.2, F.r);
	gM = vec2(dx.r, dy.r);
}

// The keyed silhouette read as an inflated height field (wide and soft mask),
// with fine relief from the luminance inside the subject, lit by key, rim and
// specular light. Flat areas keep their look: the lighting of a normal facing
// the viewer is normalised to 1.
vec3 vol3D(vec3 col, vec2 uv, float amt)
{
	if (amt <= 0.001)
		return col;
	vec4 F;
	vec2 gB, gL, gM;
	_reliefGradients(uv, F, gB, gL, gM);

	vec3 N = normalize(vec3(-(7.0 * gB + 1.2 * gM + 1.8 * gL), 1.0));
	vec3 Ld = normalize(vec3(-0.45, 0.55, 0.7));
	vec3 H = normalize(Ld + vec3(0.0, 0.0, 1.0));

	float flatD = 0.3 + Ld.z;
	float flatS = pow(H.z, 40.0);
	float dif = (0.3 + clamp(dot(N, Ld), 0.0, 1.0)) / flatD;
	float rim = pow(1.0 - clamp(N.z, 0.0, 1.0), 1.6);
	float spc = max(pow(clamp(dot(N, H), 0.0, 1.0), 40.0) - flatS, 0.0);
	// A wide mask saturated at 1 is a full-frame mask: no occlusion.
	float ao = 1.0 - F.b < 0.02 ? 1.0 : 0.55 + 0.45 * smoothstep(0.0, 0.6, F.b);

	vec3 lit = col * dif * ao + (0.6 * col + 0.4) * rim * 0.7 + spc * 0.55;
	return mix(col, lit, amt * smoothstep(0.02, 0.25, F.r + 0.5 * F.g));
}

vec4 vol3DPM(vec4 pm, vec2 uv, float amt) { return vec4(vol3D(_unpremul(pm), uv, amt) * pm.a, pm.a); }

// ---- gradients and colours
// Gradient of field channel ch in normalised units, pointing into the subject.
vec2 fieldGrad(vec2 p, int ch)
{
	int c = clamp(ch, 0, 3);
	vec2 e = 1.5 * fieldTexel;
	float gx = field(p + vec2(e.x, 0.0))[c] - field(p - vec2(e.x, 0.0))[c];
	float gy = field(p + vec2(0.0, e.y))[c] - field(p - vec2(0.0, e.y))[c];
	return vec2(gx, gy) / (2.0 * e);
}

vec3 grad4(float t, vec3 a, vec3 b, vec3 c, vec3 d)
{
	t = clamp(t, 0.0, 1.0) * 3.0;
	if (t < 1.0) return mix(a, b, t);
	if (t < 2.0) return mix(b, c, t - 1.0);
	return mix(c, d, t - 2.0);
}

// Colour from 0xRRGGBB.
vec3 hex(int h) { return vec3((h >> 16) & 255, (h >> 8) & 255, h & 255) / 255.0; }

// ---- output guards
vec4 outPM(vec3 c, float a)
{
	a = clamp(a, 0.0, 1.0);
	return vec4(clamp(c, 0.0, 1.0) * a, a);
}

// Final guard: NaN or infinity anywhere gives transparent black; otherwise a
// valid premultiplied colour (rgb never above alpha, so the host shows no
// bright fringes).
vec4 safePM(vec4 c)
{
	if (any(isnan(c)) || any(isinf(c)))
		return vec4(0.0);
	c = clamp(c, 0.0, 1.0);
	return vec4(min(c.rgb, vec3(c.a)), c.a);
}

// Premultiplied "over".
vec4 over(vec4 top, vec4 under) { return top + under * (1.0 - top.a); }
// ---------------------------------------------------------------- end common

// ---- physics in P-space
// Body velocity in P units per second.
vec2 bodyVelP(vec2 p)
{
	vec2 v = 1.6 * bodyVel(p);
	return vec2(v.x * ASPECT(), v.y);
}

// The spring's lag and overshoot, scaled by the Inertia parameter.
vec2 inertiaP(vec2 p)
{
	vec2 d = inertiaD(p);
	return vec2(d.x * ASPECT(), d.y) * Inertia;
}

// ---- 2D to 3D
// The wide mask 1.5 field texels to each side of uv: +x, -x, +y, -y.
vec4 _wideAround(vec2 uv)
{
	vec2 e = 1.5 * fieldTexel;
	return vec4(field(uv + vec2(e.x, 0.0)).b, field(uv - vec2(e.x, 0.0)).b,
	            field(uv + vec2(0.0, e.y)).b, field(uv - vec2(0.0, e.y)).b);
}

// A glossy tube lying along the silhouette (the level cb of the wide mask),
// made lumpy by noise. Premultiplied. This form takes the wide mask at uv
// and around it (_wideAround) from a caller that has read them already.
vec4 rimTube3(vec2 uv, float wideAt, vec4 wideAround, float width, vec3 c0, vec3 c1, vec3 hi, float gloss,
              float inset, float lumpy)
{
	if (width <= 0.001)
		return vec4(0.0);
	float hw = 0.05 + 0.14 * width;
	float cb = 0.5 + 0.2 * inset;
	vec2 pp = uv * vec2(resolution.x / resolution.y, 1.0);
	float nz = (fbm2(pp * 7.0 + vec2(0.0, 0.1 * time)) - 0.5) * lumpy * 1.2;

	float w = 1.0 - abs(wideAt - cb) / hw + nz;
	if (w <= 0.0)
		return vec4(0.0);

	float wx = abs(wideAround.x - cb) - abs(wideAround.y - cb);
	float wy = abs(wideAround.z - cb) - abs(wideAround.w - cb);
	float prof = sqrt(clamp(w, 0.0, 1.0));
	vec3 N = normalize(vec3(vec2(wx, wy) / hw * 5.0 / max(prof, 0.2) + 0.6 * nz, 1.0));

	vec3 Ld = normalize(vec3(-0.4, 0.6, 0.7));
	float df = max(dot(N, Ld), 0.0);
	float sp = pow(max(dot(reflect(-Ld, N), vec3(0.0, 0.0, 1.0)), 0.0), 20.0 + 60.0 * gloss);
	float fr = (1.0 - N.z) * (1.0 - N.z);

	vec3 col = mix(c0, c1, df) * (0.45 + 0.7 * df) + hi * sp * (0.4 + gloss) + c1 * fr * 0.35;
	float al = smoothstep(0.0, 0.15, w);
	return vec4(col * al, al);
}

vec4 rimTube3(vec2 uv, float width, vec3 c0, vec3 c1, vec3 hi, float gloss, float inset, float lumpy)
{
	if (width <= 0.001)
		return vec4(0.0);
	return rimTube3(uv, field(uv).b, _wideAround(uv), width, c0, c1, hi, gloss, inset, lumpy);
}

// Turns a flat premultiplied effect result into a lit, glossy object with a
// rim along the silhouette and a drop shadow, so the figure floats just off
// the background. relief, edge and shadow are amounts, 0 for none.
vec4 make3DPM(vec4 fx, vec2 uv, float relief, float edge, float shadow)
{
	vec4 F;
	vec2 gB, gL, gM;
	_reliefGradients(uv, F, gB, gL, gM);
	vec3 N = normalize(vec3(-(7.5 * gB + 2.2 * gL) * relief, 1.0));

	vec3 c = _unpremul(fx);
	float cm = max(c.r, max(c.g, c.b));
	vec3 hueC = cm > 1e-3 ? c / cm : vec3(1.0);

	// The key light slides with the body's motion, and its reflections with it.
	vec2 bv = 1.6 * bodyVel(uv);
	vec3 Lk = normalize(vec3(-0.45 - 0.5 * bv.x, 0.62 - 0.5 * bv.y, 0.62));
	vec3 Lr = normalize(vec3(0.75, 0.25, -0.35));
	vec3 Lf = normalize(vec3(0.5, -0.3, 0.8));
	vec3 V = vec3(0.0, 0.0, 1.0);

	float dk = max(dot(N, Lk), 0.0);
	float df = max(dot(N, Lf), 0.0);
	float wrapR = clamp((dot(N, Lr) + 0.55) / 1.55, 0.0, 1.0);
	float fres = pow(1.0 - max(N.z, 0.0), 2.5);
	vec3 Hk = normalize(Lk + V);
	float coat = pow(max(dot(N, Hk), 0.0), 110.0);
	float broad = pow(max(dot(N, Hk), 0.0), 14.0);
	float ao = mix(0.55, 1.0, smoothstep(0.45, 0.92, F.b));

	vec3 lit = c * (vec3(1.0, 0.96, 0.9) * dk + vec3(0.75, 0.85, 1.0) * df * 0.28 + 0.4) * ao
	         + vec3(1.0, 0.97, 0.92) * (0.95 * coat + 0.18 * broad)
	         + mix(vec3(0.65, 0.8, 1.0), hueC, 0.65) * fres * wrapR * 0.9;
	lit = 1.0 - exp(-1.7 * lit);
	lit = mix(vec3(luma(lit)), lit, 1.18);
	vec4 r = vec4(mix(c, lit, clamp(1.1 * relief, 0.0, 1.0)) * fx.a, fx.a);

	// Rim in the effect's own colour; where the effect is thin, the colour of
	// the picture a little inside the silhouette. The rim's direction and its
	// tube read the same wide-mask texels: once, here.
	vec4 wideAround = _wideAround(uv);
	vec2 g = vec2(wideAround.x - wideAround.y, wideAround.z - wideAround.w) / (3.0 * fieldTexel);
	vec2 inw = length(g) > 1e-3 ? normalize(g) * 0.015 : vec2(0.0);
	vec4 s4 = srcPM(uv + inw);
	vec3 tint = fx.a > 0.25 ? c : (s4.a > 1e-3 ? s4.rgb / s4.a : vec3(0.6));
	vec4 rim = rimTube3(uv, F.b, wideAround, edge, 0.3 * tint, 1.15 * tint + 0.05, vec3(1.0), 0.9, 0.35, 0.55);
	vec4 res = over(rim, r);

	// A soft drop shadow and a tight contact shadow.
	float sh = 0.55 * smoothstep(0.05, 0.55, field(uv - vec2(0.02, -0.032)).b)
	         + 0.35 * smoothstep(0.3, 0.6, field(uv - vec2(0.004, -0.006)).b);
	return over(res, vec4(0.0, 0.0, 0.0, clamp(sh * shadow, 0.0, 0.9) * (1.0 - res.a)));
}

// Lays a premultiplied overlay onto a straight colour with its alpha.
void hudOver(inout vec3 col, inout float alpha, vec4 hud)
{
	float na = hud.a + alpha * (1.0 - hud.a);
	if (na > 1e-4)
		col = (hud.rgb + col * alpha * (1.0 - hud.a)) / na;
	alpha = na;
}

// ---- brand kit: text lines and a logo for effects that draw a brand overlay.
// With all brand uniforms at zero every function returns no coverage.
uniform sampler2D brandTex;   // text lines, one per row band, coverage in red
uniform vec4 brandRow[16];    // x used width (u), y top v, z bottom v, w width in line heights
uniform int brandLines;
uniform sampler2D brandLogo;  // premultiplied, mipmapped
uniform vec4 brandLogoInfo;   // x loaded, y aspect w/h, z placement code, w opacity
uniform vec4 brandLogoPos;    // xy offset (screen fractions), z size factor, w reference height (px)

const int kBrandMaxLines = 16;

bool _brandLineValid(int k) { return k >= 0 && k < min(brandLines, kBrandMaxLines); }

float brandW(int k) { return _brandLineValid(k) ? brandRow[k].w : 0.0; }

// Coverage of line k at q, in line heights: x 0..width, y 0 bottom to 1 top.
float brandInk(int k, vec2 q)
{
	if (!_brandLineValid(k))
		return 0.0;
	vec4 row = brandRow[k];
	if (q.x < 0.0 || q.x > row.w || q.y < 0.0 || q.y > 1.0)
		return 0.0;
	// Level 0 explicitly: callers sample inside per-pixel branches.
	return textureLod(brandTex, vec2(q.x / max(row.w, 1e-4) * row.x, mix(row.z, row.y, q.y)), 0.0).r;
}

float brandText(int k, vec2 P, vec2 org, float h) { return brandInk(k, (P - org) / h); }
float brandL(int k, vec2 P, vec2 org, float h) { return brandText(k, P, org, h); }
float brandR(int k, vec2 P, vec2 org, float h) { return brandText(k, P, org - vec2(brandW(k) * h, 0.0), h); }
float brandC(int k, vec2 P, vec2 org, float h) { return brandText(k, P, org - vec2(0.5 * brandW(k) * h, 0.0), h); }

// Bold by overprinting a sideways copy of the line (b: 0..1).
float brandLB(int k, vec2 P, vec2 org, float h, float b)
{
	if (b <= 0.0)
		return brandL(k, P, org, h);
	vec2 shift = vec2(b * 0.075 * h, 0.0);
	return max(brandL(k, P, org, h), brandL(k, P - shift, org, h));
}

float brandRB(int k, vec2 P, vec2 org, float h, float b)
{
	if (b <= 0.0)
		return brandR(k, P, org, h);
	vec2 shift = vec2(b * 0.075 * h, 0.0);
	return max(brandR(k, P, org, h), brandR(k, P + shift, org, h));
}

const int kBrandPlaceWithText = 1;

bool brandHasLogo() { return brandLogoInfo.x > 0.5; }
bool brandWithText() { return brandHasLogo() && int(brandLogoInfo.z + 0.5) == kBrandPlaceWithText; }
float brandLogoAsp() { return max(brandLogoInfo.y, 0.05); }

// The logo at q (0..1 inside its box, y up) at an explicit mip level: it is
// drawn inside per-pixel branches, where implicit derivatives are undefined on
// some drivers.
vec4 brandLogoPML(vec2 q, float lod)
{
	if (!brandHasLogo() || q.x < 0.0 || q.x > 1.0 || q.y < 0.0 || q.y > 1.0)
		return vec4(0.0);
	return textureLod(brandLogo, vec2(q.x, 1.0 - q.y), lod) * brandLogoInfo.w;
}

vec4 brandLogoPM(vec2 q) { return brandLogoPML(q, 0.0); }

// Mip level for a logo box h tall (P-space).
float brandLogoLod(float h) { return max(0.0, log2(max(brandLogoPos.w, 1.0) / max(h * resolution.y, 1.0))); }

vec4 brandLogoAt(vec2 P, vec2 org, float h) { return brandLogoPML((P - org) / vec2(h * brandLogoAsp(), h), brandLogoLod(h)); }

// Room taken by a logo placed before a line of text h tall.
float brandLogoGap(float h) { return brandWithText() ? h * 1.25 * brandLogoPos.z * brandLogoAsp() + 0.35 * h : 0.0; }

vec4 brandLogoBeside(vec2 P, vec2 textOrg, float h)
{
	if (!brandWithText())
		return vec4(0.0);
	float lh = 1.25 * h * brandLogoPos.z;
	vec2 corner = vec2(textOrg.x - brandLogoGap(h), textOrg.y + (h - lh) / 2.0) + 3.0 * h * brandLogoPos.xy;
	return brandLogoAt(P, corner, lh);
}

vec4 brandLogoAfter(vec2 P, vec2 textOrg, float h, float textW)
{
	if (!brandWithText())
		return vec4(0.0);
	float lh = 1.25 * h * brandLogoPos.z;
	vec2 corner = vec2(textOrg.x + textW + 0.35 * h, textOrg.y + (h - lh) / 2.0) + 3.0 * h * brandLogoPos.xy;
	return brandLogoAt(P, corner, lh);
}

// The screen-anchored logo over the finished effect. Placement codes: 2 top
// left, 3 top right, 4 bottom left, 5 bottom right, others centred; below 2
// the logo is not screen-anchored.
vec4 brandScreen(vec4 c, vec2 uv)
{
	int pl = int(brandLogoInfo.z + 0.5);
	if (!brandHasLogo() || pl < 2)
		return c;
	float A = ASPECT();
	float h = 0.16 * brandLogoPos.z;
	float w = h * brandLogoAsp();
	if (w > 0.92 * A)
	{
		h *= 0.92 * A / w;
		w = 0.92 * A;
	}
	const float m = 0.045;
	vec2 corner;
	if (pl == 2) corner = vec2(m, 1.0 - m - h);
	else if (pl == 3) corner = vec2(A - m - w, 1.0 - m - h);
	else if (pl == 4) corner = vec2(m, m);
	else if (pl == 5) corner = vec2(A - m - w, m);
	else corner = vec2((A - w) / 2.0, (1.0 - h) / 2.0);
	corner += brandLogoPos.xy * vec2(A, 1.0);
	vec4 l = brandLogoAt(toP(uv), corner, h);
	return l + c * (1.0 - l.a);
}
