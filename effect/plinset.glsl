// ---------------------------------------------------------------- GLYM helpers
// Shared by the effects of the product line. SETUP opens main: the picture
// position uv (0..1), its aspect-space position P, one texel tx, the input
// premultiplied (s4), its coverage a, straight colour s and luma L.
#define SETUP vec2 uv = i_uv / maxUV; vec2 P = toP( uv ); vec2 tx = 1.0 / resolution; vec4 s4 = srcPM( uv ); float a = s4.a; vec3 s = s4.a > 1e-4 ? s4.rgb / s4.a : vec3( 0.0 ); float L = luma( s );

vec3 S( vec2 p ) { return srcRGB( p ); }
float LU( vec2 p ) { return luma( srcRGB( p ) ); }
float tick( float r ) { return floor( time * r ); }
float grain( float amt ) { return ( hash21( gl_FragCoord.xy + fract( time * 13.7 ) * 97.0 ) - 0.5 ) * amt; }

vec3 rgb2hsv( vec3 c )
{
	vec4 K = vec4( 0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0 );
	vec4 p = mix( vec4( c.bg, K.wz ), vec4( c.gb, K.xy ), step( c.b, c.g ) );
	vec4 q = mix( vec4( p.xyw, c.r ), vec4( c.r, p.yzx ), step( p.x, c.r ) );
	float d = q.x - min( q.w, q.y );
	return vec3( abs( q.z + ( q.w - q.y ) / ( 6.0 * d + 1e-10 ) ), d / ( q.x + 1e-10 ), q.x );
}

vec3 hsv2rgb( vec3 c )
{
	vec3 p = abs( fract( c.xxx + vec3( 0.0, 2.0 / 3.0, 1.0 / 3.0 ) ) * 6.0 - 3.0 );
	return c.z * mix( vec3( 1.0 ), clamp( p - 1.0, 0.0, 1.0 ), c.y );
}

vec3 hueRGB( float h, float sat ) { return hsv2rgb( vec3( fract( h ), sat, 1.0 ) ); }
float contrastF( float v, float c ) { return clamp( ( v - 0.5 ) * ( 1.0 + 2.0 * c ) + 0.5, 0.0, 1.0 ); }

// Sobel gradient magnitude of the luma, taps r pixels apart.
float edgeMag( vec2 uv, float r )
{
	vec2 e = r / resolution;
	float tl = LU( uv + vec2( -e.x, e.y ) ), tc = LU( uv + vec2( 0.0, e.y ) ), tr = LU( uv + e );
	float ml = LU( uv - vec2( e.x, 0.0 ) ), mr = LU( uv + vec2( e.x, 0.0 ) );
	float bl = LU( uv - e ), bc = LU( uv - vec2( 0.0, e.y ) ), br = LU( uv + vec2( e.x, -e.y ) );
	float gx = ( tr + 2.0 * mr + br ) - ( tl + 2.0 * ml + bl );
	float gy = ( tl + 2.0 * tc + tr ) - ( bl + 2.0 * bc + br );
	return length( vec2( gx, gy ) );
}

// Soft blur of radius r pixels: the centre and two rings of eight taps.
vec3 blurR( vec2 uv, float r )
{
	vec3 sum = S( uv ) * 2.0;
	for( int i = 0; i < 8; i++ )
	{
		float ang = float( i ) * 0.785398 + 0.39;
		vec2 dir = vec2( cos( ang ), sin( ang ) ) / resolution;
		sum += S( uv + dir * r ) + S( uv + dir * r * 0.5 ) * 1.5;
	}
	return sum / 22.0;
}

// Cellular noise: distances to the nearest and second-nearest feature points.
vec2 vor( vec2 q )
{
	vec2 ip = floor( q );
	float d1 = 9.0, d2 = 9.0;
	for( int j = -1; j <= 1; j++ )
		for( int i = -1; i <= 1; i++ )
		{
			vec2 c = ip + vec2( i, j );
			float d = length( q - ( c + hash22( c ) ) );
			if( d < d1 ) { d2 = d1; d1 = d; }
			else if( d < d2 ) d2 = d;
		}
	return vec2( d1, d2 );
}

// Final colour: the 3D volume look, the blend with the untouched input by
// "Mix", and valid premultiplied output.
vec4 finish( vec3 col, float alpha, vec2 uv )
{
	vec4 o = srcPM( uv );
	vec3 orig = o.a > 1e-4 ? o.rgb / o.a : vec3( 0.0 );
	vec3 c = mix( orig, clamp( vol3D( clamp( col, 0.0, 1.0 ), uv, Volume_3D ), 0.0, 1.0 ), Mix );
	float aa = mix( o.a, clamp( alpha, 0.0, 1.0 ), Mix );
	return safePM( vec4( c * aa, aa ) );
}
// ---------------------------------------------------------------- end GLYM helpers

// Tracked blobs, filled every frame: box (x0, y0, x1, y1) in picture
// coordinates, info (alpha, id, area, age).
#define MAXB 16
uniform vec4 blobBox[MAXB];
uniform vec4 blobInfo[MAXB];
uniform int blobCount;

void main()
{
	SETUP
	float px = PX();
	vec3 col = s * ( 1.0 - Dim );
	for( int i = 0; i < MAXB; i++ )
	{
		if( i >= blobCount ) break;
		float al = blobInfo[i].x;
		vec2 lo = toP( blobBox[i].xy );
		vec2 hi = toP( blobBox[i].zw );
		vec2 d = min( P - lo, hi - P );
		if( min( d.x, d.y ) < 0.0 ) continue;

		// Colour by identity: the first track (id 1) blue, then red, then green.
		int id = int( blobInfo[i].y );
		int k = id % 3;
		vec3 tc = k == 0 ? vec3( 0.15, 0.9, 0.3 ) : ( k == 1 ? vec3( 0.2, 0.55, 1.0 ) : vec3( 1.0, 0.15, 0.15 ) );

		// Pixelated picture: cells of "Pixel" pixels of a 1080-high frame, aligned to the P origin.
		float cs = Pixel / 1080.0;
		vec3 pc = S( toUV( ( floor( P / cs ) + 0.5 ) * cs ) );
		vec3 fill = mix( pc, tc * ( 0.35 + luma( pc ) * 1.1 ), Tint );
		col = mix( col, fill, al * 0.9 );

		// Outline: fully on up to 0.8 pixels inside the edge, gone at 1.8.
		float ol = 1.0 - smoothstep( px * 0.8, px * 1.8, min( d.x, d.y ) );
		col = mix( col, tc, ol * Outline * al );
	}
	fragColor = finish( col, a, uv );
}
