#!/usr/bin/env perl
# damage_module.pl KIND IMAGE FILE: damages module 1 (at offset IMAGE) of the program file in
# place, as a careless copy or a bad edit might: a position jump back (B00 at row 32 of order 1),
# every order entry 7Fh, a pattern delay on every row, or 1 % of its bytes flipped (seeded).
use strict; use warnings;
my ($kind, $image, $file) = @ARGV;
open(my $f, '+<:raw', $file) or die "$file: $!";
my $len = 267992;
seek($f, $image, 0); read($f, my $m, $len) == $len or die "short";
my $pattern_at = sub { 1084 + 1024 * $_[0] };
my $cell = sub {  # pattern, row, channel, effect, param
  my ($p, $r, $c, $e, $x) = @_;
  my $at = $pattern_at->($p) + ($r * 4 + $c) * 4;
  substr($m, $at + 2, 1) = chr((ord(substr($m, $at + 2, 1)) & 0xF0) | $e);
  substr($m, $at + 3, 1) = chr($x);
};
my $patterns = 0;
for my $o (0 .. 127) { my $p = ord(substr($m, 952 + $o, 1)); $patterns = $p + 1 if $p >= $patterns; }
if ($kind eq 'jump-back') {
  $cell->(ord(substr($m, 953, 1)), 32, 3, 0xB, 0);
} elsif ($kind eq 'orders-7f') {
  substr($m, 952 + $_, 1) = chr(0x7F) for 0 .. 127;
} elsif ($kind eq 'length-7f') {
  substr($m, 950, 1) = chr(0x7F);
} elsif ($kind eq 'delays') {
  for my $p (0 .. $patterns - 1) { $cell->($p, $_, 3, 0xE, 0xE1) for 0 .. 63; }
} elsif ($kind =~ /^flipped-(\d+)$/) {
  srand($1);
  for (1 .. int($len / 100)) { my $at = int(rand($len)); substr($m, $at, 1) = chr(ord(substr($m, $at, 1)) ^ (1 << int(rand(8)))); }
} else { die "unknown damage $kind" }
seek($f, $image, 0); print $f $m; close $f;
