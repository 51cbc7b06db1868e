// Colouring for the small C++ main routines: comments, preprocessor lines,
// literals, keywords, type names and called functions. Returns, for each
// line of the text, its pieces as [class, text] (class '' for plain text).
const KEYWORDS = new Set(
	'break case const continue default do else for if namespace return static_cast switch using while true false'.split(' '),
);
const TYPES = new Set('auto bool char double float int long short signed unsigned void std int32_t'.split(' '));
const TOKEN =
	/(\/\/[^\n]*|\/\*[\s\S]*?(?:\*\/|$))|(^[ \t]*#[^\n]*)|("(?:\\.|[^"\\\n])*"?|'(?:\\.|[^'\\\n])*'?)|(\b\d[\w.]*)|([A-Za-z_]\w*)(?=(\s*\()?)/gmy;

export function highlight(text) {
	const lines = [[]];
	const put = (cls, piece) => {
		const parts = piece.split('\n');
		parts.forEach((part, i) => {
			if (i > 0) lines.push([]);
			const line = lines[lines.length - 1];
			if (!part) return;
			if (line.length && line[line.length - 1][0] === cls) line[line.length - 1][1] += part;
			else line.push([cls, part]);
		});
	};
	let plain = '';
	for (let at = 0; at < text.length;) {
		TOKEN.lastIndex = at;
		const m = TOKEN.exec(text);
		if (!m) {
			plain += text[at++];
			continue;
		}
		put('', plain);
		plain = '';
		const [whole, comment, pre, literal, number, word, call] = m;
		let cls = '';
		if (comment) cls = 'comment';
		else if (pre) cls = 'pre';
		else if (literal) cls = 'literal';
		else if (number) cls = 'number';
		else if (KEYWORDS.has(word)) cls = 'keyword';
		else if (TYPES.has(word)) cls = 'type';
		else if (call !== undefined) cls = 'call';
		put(cls, whole);
		at += whole.length;
	}
	put('', plain);
	if (text.endsWith('\n')) lines.pop();
	return lines;
}
