// The editor's room, one bundle beside the compiler (toolchain/editor.js on
// the site), which editing.js imports once Edit is chosen: the editor, the
// page's side of the compiler, and Check.
export { ProgramEditor } from './program-editor.js';
export { Compiler } from './compiler.js';
export { Checker } from '../../check/page.mjs';
