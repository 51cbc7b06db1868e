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

n=0
iteration=0
while [ $iteration -lt 10 ]; do
	product=1
	read_int n
	multiplier=$n
	# A product of 0 stays 0, however many factors are left.
	while [ "$multiplier" -gt 0 ] && [ "$product" != 0 ]; do
		wrap "$product * $multiplier"
		product=$value
		multiplier=$((multiplier - 1))
	done
	printf '%15s%d = %10d\n' 'factorial of ' "$n" "$product"
	iteration=$((iteration + 1))
done
