#!/bin/sh
# rest holds what is left of the input read so far.  Once a read finds no number or the end, no later read takes
# anything, as with a C++ stream.
tab=$(printf '\t') cr=$(printf '\r') vt=$(printf '\v') ff=$(printf '\f')
nl='
'
good=1 rest='' ended=''

# Sets c to the next character without taking it; empty at the end.  dd
# reads once, which at a terminal is the line typed, or what is typed before
# the end of the input (Ctrl-D); into a file of the working folder, so that
# the shell does not read a pipe while dd reads the terminal.
peek() {
	if [ -z "$rest" ] && [ -z "$ended" ]; then
		dd bs=4096 count=1 of=input.part 2>/dev/null
		rest=$(cat input.part; echo x)
		rest=${rest%x}
		[ -n "$rest" ] || ended=1
	fi
	c=${rest%"${rest#?}"}
}

take() {
	rest=${rest#?}
}

blank() {
	case $c in " " | "$tab" | "$nl" | "$cr" | "$vt" | "$ff") return 0 ;; esac
	return 1
}

# read_int name: a whole number as the C++ stream reads one: 0x for
# hexadecimal, 0 for octal, at most 15 characters, clamped to 32 bits.
read_int() {
	[ "$good" = 1 ] || return 0
	peek
	while [ -n "$c" ] && blank; do take; peek; done
	[ -n "$c" ] || { good=0; return 0; }
	text='' digits=0 set='[0-9]'
	case $c in [-+]) text=$c; take; peek ;; esac
	if [ "$c" = 0 ]; then
		text=${text}0 digits=1 set='[0-7]'
		take
		peek
		case $c in [xX]) text=${text}x digits=0 set='[0-9a-fA-F]'; take; peek ;; esac
	fi
	while [ ${#text} -lt 15 ] && [ -n "$c" ]; do
		# shellcheck disable=SC2254 # the digits of the base are a pattern
		case $c in $set) ;; *) break ;; esac
		text=$text$c digits=$((digits + 1))
		take
		peek
	done
	[ -n "$c" ] || good=0
	if [ "$digits" = 0 ]; then
		good=0
		eval "$1=0"
		return 0
	fi
	# shellcheck disable=SC2004 # the text as written, 0x and leading 0 too
	value=$(($text))
	[ "$value" -le 2147483647 ] || value=2147483647
	[ "$value" -ge -2147483648 ] || value=-2147483648
	eval "$1=\$value"
}

# wrap expression: its value in 32 bits, as an int keeps it.
wrap() {
	value=$(((($1) + 2147483648) & 4294967295))
	value=$((value - 2147483648))
}

# The letter is any byte, a NUL too, which read cannot hold: dd takes
# exactly one, and od names it.  Nothing at all is the code 255.
read_raw() {
	dd bs=1 count=1 of=input.part 2>/dev/null
	code=$(od -An -tu1 input.part | tr -d ' ')
	[ -n "$code" ] || code=255
}

# float expression: the value in six significant digits rounded half up
# from the 17-digit expansion, with a three-digit exponent; awk does the
# arithmetic in doubles, as the C++ version does.
float() {
	awk "BEGIN { v = $1"'
	if (v == 0) { printf "0"; exit }
	s = sprintf("%.16e", v < 0 ? -v : v)
	e = substr(s, 20) + 0
	d = substr(s, 1, 1) substr(s, 3, 5)
	if (substr(s, 8, 1) >= "5") d = sprintf("%d", d + 1)
	if (length(d) > 6) { d = substr(d, 1, 6); e++ }
	sub(/0+$/, "", d)
	out = v < 0 ? "-" : ""
	if (e < -4 || e >= 6) {
		out = out substr(d, 1, 1) (length(d) > 1 ? "." substr(d, 2) : "")
		out = out sprintf("e%s%03d", e < 0 ? "-" : "+", e < 0 ? -e : e)
	} else if (e < 0) {
		out = out "0." substr("0000", 1, -e - 1) d
	} else {
		while (length(d) < e + 1) d = d "0"
		out = out substr(d, 1, e + 1) (length(d) > e + 1 ? "." substr(d, e + 2) : "")
	}
	printf "%s", out }'
}

side=0 side1=0 side2=0 radius=0 height=0 base=0
echo ' enter geometric shape type  '
read_raw
# shellcheck disable=SC2059 # the letter's byte, written as an octal escape
printf "\\$(printf %o "$code")\n"
if [ "$code" = 115 ]; then
	printf 'enter square side '
	read_int side
	echo " square perimeter = $(float "$side * 4.0")"
	echo " square area      = $(float "$side * $side")"
elif [ "$code" = 114 ]; then
	printf 'enter recatngle side1 and side2 '
	read_int side1
	read_int side2
	wrap "($side1 + $side2) * 2"
	echo " recatngle perimeter = $value"
	wrap "$side1 * $side2"
	echo " recatngle area      = $value"
elif [ "$code" = 99 ]; then
	printf 'enter circle radius : '
	read_int radius
	echo " circle perimeter  = $(float "$radius * 6.28")"
	echo " circle area           = $(float "$radius * $radius * 3.14")"
elif [ "$code" = 116 ]; then
	printf 'enter triangle height and base : '
	read_int height
	read_int base
	wrap "$height * $base"
	printf '%d' $((value / 2))
else
	echo ' unrecognized shape '
fi
