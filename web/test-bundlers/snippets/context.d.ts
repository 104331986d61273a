// What the documentation's JavaScript snippets take from the page around
// them: a WebGL2 context, and a linked program whose vertex attributes are
// named as the record's (position, face, uv, block, light).
declare const gl: WebGL2RenderingContext;
declare const program: WebGLProgram;
