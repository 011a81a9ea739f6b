#!/usr/bin/perl
# The benchmark's run-length pictures of given shapes, written as a BMP on
# standard output; every palette but rle4-to-8's holds black, so that each
# stays a stream of its depth.
#   bench/streams.pl KIND SIDE [SEED]
#     rle4-short   SIDE x SIDE, 4 bits: runs of 1 to 6 pixels, each of a
#                  random byte (two pixels that alternate), 16 colours
#     rle8-3and1   SIDE x SIDE, 8 bits: runs of 3 pixels and of 1 in turn,
#                  of random colours among 200
#     rle8-long    SIDE x SIDE, 8 bits: runs of 64 to 512 pixels (as runs
#                  of 255 at most) of random colours among 200
#     rle4-long    SIDE x SIDE, 4 bits: runs of 64 to 512 pixels of one
#                  colour each, 16 colours
#     rle8-eol     7 x SIDE^2/7 pixels (7 x 2^25 for SIDE 16384 and 4000
#                  alike: SIDE^2/7 rows, at least 2^25 unless SIDE is below
#                  4000), every row one end of line
#     rle8-moves   SIDE x SIDE crossed corner to corner by moves only
#     rle4-to-8    the rows of rle4-short, but 16 colours none black: the
#                  palette is full, and the stream goes to 8 bits
#     rle4-to-8-ones  the same, but half of the runs are one pixel, the
#                  others 2 to 6
use strict;
use warnings;

my ($kind, $side, $seed) = @ARGV;
die "usage: bench/streams.pl KIND SIDE [SEED]\n" unless defined $side && $side > 0;
srand($seed // 7);
my $bits = $kind =~ /^rle4/ ? 4 : 8;
my ($w, $h) = ($side, $side);
if ($kind eq 'rle8-eol') {
	$w = 7;
	$h = $side >= 4000 ? 1 << 25 : int($side * $side / 7);
}
my $colours = $bits == 4 ? 16 : 200;

binmode STDOUT;
my $stream = '';
my %rows = ('rle4-short' => \&row_rle4_short, 'rle8-3and1' => \&row_rle8_3and1, 'rle8-long' => \&row_rle8_long,
	'rle4-long' => \&row_rle4_long, 'rle8-eol' => sub { '' }, 'rle8-moves' => undef, 'rle4-to-8' => \&row_rle4_short,
	'rle4-to-8-ones' => \&row_rle4_ones);
die "bench/streams.pl: no picture $kind\n" unless exists $rows{$kind};
my $row = $rows{$kind};
my $black = $kind !~ /^rle4-to-8/;
if ($kind eq 'rle8-moves') {
	$stream = moves();
} else {
	for my $y (1 .. $h) {
		$stream .= $row->() . ($y < $h ? "\0\0" : "\0\1");
	}
}
my $palette = ($black ? pack('C4', 0, 0, 0, 0) : '') . join '',
	map { pack 'C4', 1 + $_ % 255, $_ * 37 % 256, 255 - $_, 0 } ($black ? 1 : 0) .. $colours - 1;
my $offset = 54 + length $palette;
print 'BM', pack('VvvV', $offset + length $stream, 0, 0, $offset),
	pack('VllvvVVllVV', 40, $w, $h, 1, $bits, $bits == 4 ? 2 : 1, length $stream, 2835, 2835, $colours, 0),
	$palette, $stream;

# A random index, or at 4 bits a random byte of two.
sub index_of { return int(rand($colours)); }
sub pair { return index_of() << 4 | index_of(); }

# Runs that cover the row, of the lengths that `length_of` gives, their
# byte from `byte_of`; the last cut at the row's end.
sub runs {
	my ($length_of, $byte_of) = @_;
	my ($out, $x) = ('', 0);
	while ($x < $w) {
		my $n = $length_of->();
		$n = $w - $x if $n > $w - $x;
		my $byte = $byte_of->();
		for (my $left = $n; $left > 0; $left -= 255) {
			$out .= pack('CC', $left > 255 ? 255 : $left, $byte);
		}
		$x += $n;
	}
	return $out;
}

sub row_rle4_short { return runs(sub { 1 + int(rand(6)) }, \&pair); }

sub row_rle4_ones { return runs(sub { rand() < 0.5 ? 1 : 2 + int(rand(5)) }, \&pair); }

sub row_rle8_3and1 {
	my $three = 0;
	return runs(sub { ($three = !$three) ? 3 : 1 }, \&index_of);
}

sub row_rle8_long { return runs(sub { 64 + int(rand(449)) }, \&index_of); }

sub row_rle4_long { return runs(sub { 64 + int(rand(449)) }, sub { my $i = index_of(); $i << 4 | $i }); }

# From the bottom left corner to the top right one, 255 pixels right and
# up at a time; then the end of the picture.
sub moves {
	my ($out, $x, $y) = ('', 0, 0);
	while ($x < $w - 1 && $y < $h - 1) {
		my $d = $w - 1 - $x < 255 ? $w - 1 - $x : 255;
		$d = $h - 1 - $y if $h - 1 - $y < $d;
		$out .= pack('CCCC', 0, 2, $d, $d);
		$x += $d;
		$y += $d;
	}
	return $out . "\0\1";
}
