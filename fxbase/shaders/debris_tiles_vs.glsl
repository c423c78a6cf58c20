#version 410 core
// The debris drawing over the screen tiles of its piece lists: six vertices
// per tile, tile k = gl_VertexID / 6 row by row from the bottom left, no
// vertex attributes. With listedTiles 1 only the tiles whose list holds a
// piece are drawn, with 0 only those whose list is empty; the other tiles
// collapse to a point and cover no pixel. So the drawing with pieces runs
// only where a piece may show, and the empty tiles get the program that
// shows the picture alone. With -1 (no lists) every tile is drawn, listing
// every piece.
uniform usampler2D pieceLists;
uniform int tilesAcross;  // the last column and row are cut by the viewport's edge
uniform vec2 tileClip;    // one tile's size in clip space
uniform int listedTiles;
flat out uvec3 tilePieces;  // the tile's list: piece i is bit i % 32 of word i / 32

const ivec2 kCorners[6] = ivec2[6](ivec2(0, 0), ivec2(1, 0), ivec2(1, 1), ivec2(0, 0), ivec2(1, 1), ivec2(0, 1));

void main()
{
	int k = gl_VertexID / 6;
	ivec2 tile = ivec2(k % tilesAcross, k / tilesAcross);
	tilePieces = uvec3(0xFFFFFFFFu);
	if (listedTiles >= 0)
	{
		tilePieces = texelFetch(pieceLists, tile, 0).xyz;
		if ((tilePieces != uvec3(0u)) != (listedTiles == 1))
		{
			gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
			return;
		}
	}
	vec2 corner = min(vec2(tile + kCorners[gl_VertexID % 6]) * tileClip - 1.0, vec2(1.0));
	gl_Position = vec4(corner, 0.0, 1.0);
}
