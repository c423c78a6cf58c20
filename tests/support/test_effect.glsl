// Writes uniforms into the output so tests can read them back: the output is
// divided into columns, each two pixels wide, holding one group of values.
void main()
{
	int column = int( gl_FragCoord.x ) / 2;
	vec4 c = vec4( 0.0 );
	if( column == 0 ) c = vec4( Level, Gain / 2.0, Count / 10.0, Mode / 2.0 );
	else if( column == 1 ) c = vec4( Enabled ? 1.0 : 0.0, Pulse ? 1.0 : 0.0, Kick ? 1.0 : 0.0, 1.0 );
	else if( column == 2 ) c = vec4( Tint, 1.0 );
	else if( column == 3 ) c = Glow;
	else if( column == 4 ) c = vec4( resolution / 255.0, bpm / 255.0, phase );
	else if( column == 5 ) c = vec4( float( frame ) / 255.0, Caption, Image, 1.0 );
	else c = texture( inputTexture, i_uv );
	fragColor = c;
}
