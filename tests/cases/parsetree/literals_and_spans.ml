let wide = (0x7FFFFFFFFFFFFFFFL, -0x100000001L, "text", 'c', 1.5, -2147483648l)
let m = match 3L with 0x100000000L -> "x" | (-1L) -> "y" | _ -> "z"
let a_name_long_enough_to_put_the_end_of_its_line_past_the_column_that_a_span_keeps_in_its_own_word_0123456789 = (a_name_long_enough_to_put_the_end_of_its_line_past_the_column_that_a_span_keeps_in_its_own_word_0123456789, a_name_long_enough_to_put_the_end_of_its_line_past_the_column_that_a_span_keeps_in_its_own_word_0123456789)
let many_lines =
  (1,
   2,
   3,
   4,
   5,
   6,
   7,
   8)
let late_column =
  (1,
   a_name_long_enough_to_put_the_end_of_its_line_past_the_column_that_a_span_keeps_in_its_own_word_0123456789, a_name_long_enough_to_put_the_end_of_its_line_past_the_column_that_a_span_keeps_in_its_own_word_0123456789)
