// The editor's bundle (toolchain/editor.js on the site): what main.js takes
// from it when Edit is first chosen.
export { ProgramEditor } from './program-editor.js';
export { Compiler } from './compiler.js';
export { Checker } from '../check/page.mjs';
export { packSource, unpackSource } from './share.js';
export { formatMoment } from '../src/link.js';
