// The language, case by case: a handler body (or a whole script), its input,
// and the text it answers or the error number it raises, as AppleScript gives them.
#include <gtest/gtest.h>

#include <string>

#include "applescript/script_support.h"

namespace vantrel::test {
namespace {

// Holds no state: a row carries everything its test needs, and the tables below are separate
// instantiations of this one suite. The type of a row's last field picks the check: a std::string
// is the exact text the handler must answer, an int is the error number it must raise. An expected
// empty text is therefore still a success row, as in repeat_zero_times, and not a row that expects
// nothing.
class LanguageTest : public testing::TestWithParam<Case> {};

// RunBody puts the source inside "on process(input)" and "end process", so a row here can use the
// variable input but cannot declare handlers or properties of its own; those rows belong to
// ScriptLanguageTest. A body without a return answers the result of its last statement: "set x to
// \"last\"" answers last.
TEST_P(LanguageTest, AnswersAsAppleScriptDoes) {
  // Each row compiles and runs a new script object, and rows count on that: many set AppleScript's
  // text item delimiters and none puts them back, while others, such as
  // list_as_text_joins_with_delimiters, need the default. A setting that outlived its script would
  // make results depend on the order of the tests.
  ExpectOutcome(RunBody(GetParam().source, GetParam().input), GetParam());
}

// How values are written as text. Division gives a real even when it comes out whole, so 10 / 2 is
// 5.0. Reals show at most 12 significant digits, as 1 / 3 and pi do, and go to exponent form when
// large or small: 1500.0 stays plain, but 12345.0 becomes 1.2345E+4 and 0.00001 becomes 1.0E-5.
// Integers end at 536870911, which is 2^29 - 1, so adding 1 gives the real 5.36870912E+8. A nested
// list is flattened when joined, but a record has no text form and raises -1700.
const Case kValues[] = {
    {"text_literal_escapes", R"(return "a\"b\\c\td")", "", std::string("a\"b\\c\td")},
    {"integer", "return 42", "", std::string("42")},
    {"negative", "return -7", "", std::string("-7")},
    {"real", "return 2.5", "", std::string("2.5")},
    {"real_whole", "return 10 / 2", "", std::string("5.0")},
    {"real_third", "return 1 / 3", "", std::string("0.333333333333")},
    {"real_large", "return 12345.0", "", std::string("1.2345E+4")},
    {"real_small", "return 0.00001", "", std::string("1.0E-5")},
    {"real_exponent_literal", "return 1.5e3", "", std::string("1500.0")},
    {"integer_overflow_becomes_real", "return 536870911 + 1", "", std::string("5.36870912E+8")},
    {"boolean", "return 3 > 2", "", std::string("true")},
    {"missing_value_as_text", "return missing value as text", "", std::string("missing value")},
    {"constants", "return \"[\" & tab & space & quote & linefeed & return & \"]\"", "", std::string("[\t \"\n\r]")},
    {"pi", "return pi as text", "", std::string("3.14159265359")},
    {"list_as_text_joins_with_delimiters", "return {1, \"b\", 2.5, {3, 4}} as text", "", std::string("1b2.534")},
    {"record_field", "set r to {name:\"Ann\", age:7}\nreturn (name of r) & (r's age)", "", std::string("Ann7")},
    {"record_as_text_fails", "return {a:1} as text", "", -1700},
    {"the_is_ignored", "set the x to \"abc\"\nreturn the length of the x", "", std::string("3")},
};
// ValuesIn takes in the whole array, so a new row becomes a test with no other edit. No name
// generator is passed, so gtest numbers the tests from 0, as in
// Values/LanguageTest.AnswersAsAppleScriptDoes/0; a row put in the middle shifts the numbers of
// those after it, which matters to a saved --gtest_filter. The first argument must differ between
// instantiations of the same suite.
INSTANTIATE_TEST_SUITE_P(Values, LanguageTest, testing::ValuesIn(kValues));

// Precedence and coercion. 2 ^ 3 ^ 2 groups from the right as 2 ^ 9, and -2 ^ 2 squares -2. A
// single / makes the whole sum real, hence 12.0. Ordering coerces the right side to the type of
// the left: "10" < 9 compares texts and 10 > "9" compares numbers, so both are true. Equality does
// not coerce, so "2" = 2 is false. When records are joined, the left one wins a shared label:
// {a:1} & {b:2, a:3} keeps a as 1, and 1 + 2 gives 3. Halves round to even: 2.5 gives 2, 3.5 gives
// 4.
const Case kOperators[] = {
    {"concatenate_text", "return input & \"!\" & 1", "hi", std::string("hi!1")},
    {"concatenate_number_first_makes_list", "return (1 & \"a\") as text", "", std::string("1a")},
    {"concatenate_lists", "return count of ({1, 2} & {3} & 4)", "", std::string("4")},
    {"concatenate_records", "set r to {a:1} & {b:2, a:3}\nreturn (a of r) + (b of r)", "", std::string("3")},
    {"arithmetic", "return 2 + 3 * 4 - 10 / 5", "", std::string("12.0")},
    {"div_mod", "return \"\" & (17 div 5) & \",\" & (17 mod 5) & \",\" & (-17 mod 5)", "", std::string("3,2,-2")},
    {"power_is_real_and_right_associative", "return 2 ^ 3 ^ 2", "", std::string("512.0")},
    {"unary_minus_binds_tighter_than_power", "return -2 ^ 2", "", std::string("4.0")},
    {"text_that_reads_as_number", "return \"3\" + 4", "", std::string("7")},
    {"text_that_does_not_read_as_number", "return \"three\" + 4", "", -1700},
    {"divide_by_zero", "return 1 / 0", "", -2701},
    {"div_by_zero", "return 1 div 0", "", -2701},
    {"too_large", "return 10.0 ^ 400", "", -2702},
    {"equal_ignores_case", "return \"ABC\" = \"abc\"", "", std::string("true")},
    {"equal_ignores_case_beyond_ascii", "return \"ÉTÉ ΣΟΦΙΑ\" is \"été σοφια\"", "", std::string("true")},
    {"equal_numbers_of_both_kinds", "return 2 = 2.0", "", std::string("true")},
    {"text_is_not_number", "return \"2\" = 2", "", std::string("false")},
    {"lists_equal_item_by_item", "return {1, \"A\"} = {1, \"a\"}", "", std::string("true")},
    {"not_equal_forms", "return (1 ≠ 2) and (1 is not 2) and (1 isn't 2) and (1 does not equal 2)", "",
     std::string("true")},
    {"comparison_forms",
     "return (1 < 2) and (2 > 1) and (1 ≤ 1) and (1 >= 1) and (1 is less than 2) and (2 is greater than 1) and "
     "(1 is less than or equal to 1) and (2 is greater than or equal to 2) and (1 comes before 2) and "
     "(2 comes after 1) and (3 is not less than 2) and (1 is not greater than 2)",
     "", std::string("true")},
    {"text_comparison_ignores_case", "return (\"apple\" < \"Banana\") and (\"b\" > \"A\")", "", std::string("true")},
    {"comparison_coerces_right_to_left", "return \"\" & (\"10\" < 9) & \",\" & (10 > \"9\")", "",
     std::string("true,true")},
    {"compare_list_fails", "return {1} < {2}", "", -1700},
    {"contains_forms",
     "return (input contains \"ELL\") and (input does not contain \"z\") and (\"ell\" is in input) and "
     "(\"z\" is not in input) and (input begins with \"he\") and (input ends with \"LO\") and "
     "(input starts with \"h\")",
     "Hello", std::string("true")},
    {"list_contains",
     "return ({1, 2, 3} contains 2) and ({1, 2, 3} contains {2, 3}) and not ({1, 2, 3} contains {3, 2})", "",
     std::string("true")},
    {"list_begins_and_ends", "return ({1, 2, 3} begins with 1) and ({1, 2, 3} ends with {2, 3})", "",
     std::string("true")},
    {"record_contains", "return {a:1, b:2} contains {b:2}", "", std::string("true")},
    {"and_or_not", "return (true and not false) or (1 / 0 = 1)", "", std::string("true")},
    {"and_short_circuits", "return false and (1 / 0 = 1)", "", std::string("false")},
    {"and_needs_booleans", "return 1 and true", "", std::string("true")},
    {"and_rejects_text", "return \"yes\" and true", "", -1700},
    {"not_binds_looser_than_equals", "return not 1 = 2", "", std::string("true")},
    {"as_forms",
     "return \"\" & ((\"12\" as integer) + (\"1.5\" as real) + (\"2\" as number)) & \"|\" & (3 as text) & \"|\" & "
     "(2.5 as integer) & (3.5 as integer) & \"|\" & ((\"x\" as list) as text) & \"|\" & (\"TRUE\" as boolean)",
     "", std::string("15.5|3|24|x|true")},
    {"as_integer_fails", "return \"12abc\" as integer", "", -1700},
    {"booleans_as_numbers_and_back",
     "return \"\" & (true as integer) & (false as integer) & (true as number) & (1 as boolean) & (0 as boolean)", "",
     std::string("101truefalse")},
    {"boolean_is_no_number_in_arithmetic", "return true + 1", "", -1700},
    {"only_zero_and_one_are_booleans", "return 2 as boolean", "", -1700},
    {"as_string_and_unicode_text", "return (1 as string) & (2 as Unicode text)", "", std::string("12")},
};
// Rows such as comparison_forms and contains_forms chain many spellings with "and" into one
// boolean. When one spelling breaks, the test reports only false, and the forms after it are not
// evaluated, since "and" stops at the first false; and_short_circuits relies on this to keep 1 / 0
// from raising. To find the broken form, run the parts one at a time. Failed coercions raise
// -1700, division by zero -2701 and a result too large for a real -2702.
INSTANTIATE_TEST_SUITE_P(Operators, LanguageTest, testing::ValuesIn(kOperators));

// Positions count characters, not bytes: "héllo" has length 5 though it takes 6 bytes in UTF-8.
// They start at 1, negative ones count from the end, and reading position 0 or one past the end
// raises -1728; offset instead answers 0 when nothing is found. Range bounds may be reversed, so 3
// thru 1 reads as 1 thru 3. Paragraphs take \r\n as one break, keep empty lines and add nothing
// after a final break, while text items do keep an empty last item: "a,b;c,,d;" splits into a, b,
// c, an empty item, d and another empty item.
const Case kElements[] = {
    {"length_and_count", "return \"\" & (length of input) & (count of input) & (count input) & (count {1, 2})", "héllo",
     std::string("5552")},
    {"character_positive_and_negative",
     "return (character 1 of input) & (character -1 of input) & (input's character 2)", "héllo", std::string("hoé")},
    {"characters", "return (characters of input) as text", "abc", std::string("abc")},
    {"character_out_of_range", "return character 9 of input", "abc", -1728},
    {"character_zero", "return character 0 of input", "abc", -1728},
    {"text_range", "return text 2 thru -2 of input", "abcdef", std::string("bcde")},
    {"text_range_reversed_bounds", "return text 3 thru 1 of input", "abcdef", std::string("abc")},
    {"text_range_out_of_range", "return text 2 thru 10 of input", "abc", -1728},
    {"characters_range_is_list", "return count of (characters 2 thru 3 of input)", "abcd", std::string("2")},
    {"words", "set AppleScript's text item delimiters to \"|\"\nreturn (words of input) as text",
     "Don't panic, it's 3.14 well-known… ok", std::string("Don't|panic|it's|3.14|well|known|ok")},
    {"word_index", "return (word 2 of input) & (last word of input) & (first word of input)", "one two three",
     std::string("twothreeone")},
    {"words_range", "return (words 2 thru 3 of input) as text", "a b c d", std::string("bc")},
    {"paragraphs_of_every_line_ending",
     "set AppleScript's text item delimiters to \"|\"\nreturn (paragraphs of input) as text", "a\nb\rc\r\nd\n\ne\n",
     std::string("a|b|c|d||e")},
    {"paragraph_count_of_empty", "return count of paragraphs of input", "", std::string("0")},
    {"paragraph_index", "return paragraph -1 of input", "one\ntwo", std::string("two")},
    {"items_of_list",
     "set l to {10, 20, 30}\nreturn (item 1 of l) + (item -1 of l) + (last item of l) + (second item of l)", "",
     std::string("90")},
    {"items_range", "return (items 2 thru 3 of {1, 2, 3, 4}) as text", "", std::string("23")},
    {"item_of_text_is_character", "return item 2 of input", "xyz", std::string("y")},
    {"item_out_of_range", "return item 4 of {1, 2, 3}", "", -1728},
    {"every_item", "return (every item of {1, 2}) as text", "", std::string("12")},
    {"first_of_empty", "return first item of {}", "", -1728},
    {"rest_and_reverse", "return ((rest of {1, 2, 3}) as text) & ((reverse of {1, 2, 3}) as text)", "",
     std::string("23321")},
    {"rest_of_empty", "return rest of {}", "", -1728},
    {"end_and_beginning_read", "return \"\" & (end of {1, 2, 3}) & (beginning of {1, 2, 3})", "", std::string("31")},
    {"length_of_number", "return length of 5", "", -1728},
    {"index_must_be_number", "return item \"a\" of {1}", "", -1700},
    {"text_items_split_and_join",
     "set AppleScript's text item delimiters to \", \"\nset parts to text items of input\n"
     "set AppleScript's text item delimiters to \"+\"\nreturn parts as text",
     "a, b, c", std::string("a+b+c")},
    {"text_items_match_without_case",
     "set AppleScript's text item delimiters to \"x\"\nreturn count of text items of input", "aXbxc", std::string("3")},
    {"text_items_any_of_several_delimiters",
     "set AppleScript's text item delimiters to {\",\", \";\"}\nreturn count of text items of input", "a,b;c",
     std::string("3")},
    {"text_items_with_an_absent_delimiter",
     "set AppleScript's text item delimiters to {\"„\", \",\", \";\"}\nset parts to text items of input\n"
     "set AppleScript's text item delimiters to \"|\"\nreturn parts as text",
     "a,b;c,,d;", std::string("a|b|c||d|")},
    {"text_item_index", "set text item delimiters of AppleScript to \":\"\nreturn text item 2 of input", "a:b:c",
     std::string("b")},
    {"text_items_default_delimiter_gives_characters", "return count of text items of input", "abc", std::string("3")},
    {"delimiters_without_owner_are_applescripts",
     "set text item delimiters to \"/\"\nreturn ({1, 2} as text) & (my text item delimiters as text)", "",
     std::string("1/2/")},
    {"delimiters_read_back",
     "set AppleScript's text item delimiters to \"-\"\nreturn (AppleScript's text item delimiters) as text", "",
     std::string("-")},
    {"offset", "return \"\" & (offset of \"LL\" in input) & (offset of \"z\" in input)", "héllo", std::string("30")},
    {"offset_in_ascii_text",
     "return \"\" & (offset of \"B\" in input) & (offset of \"abcd\" in input) & (offset of \"é\" in input) & "
     "(offset of \"cB\" in input)",
     "abcb", std::string("2003")},
    {"quoted_form", "return quoted form of input", "it's here", std::string("'it'\\''s here'")},
    {"quoted_form_empty", "return quoted form of input", "", std::string("''")},
    {"contents_of", "return contents of input", "x", std::string("x")},
};
// The word and quoting rows hold finer rules. An apostrophe or decimal point inside a word keeps
// it whole, so Don't and 3.14 are one word each, while the hyphen in well-known splits it and
// other punctuation is dropped. The quoted form wraps text in single quotes for a shell, and each
// inner quote closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
// Empty text still becomes a pair of quotes, so it stays one shell argument.
INSTANTIATE_TEST_SUITE_P(Elements, LanguageTest, testing::ValuesIn(kElements));

// A repeat variable over a list is a reference to the item, not its value. In
// repeat_in_list_variable_is_a_reference, w = "the" is false on all three turns and w ≠ "the" is
// true on all three, adding 30; contents of w and w & "" give the value, which matches twice,
// adding 200 and 2000, hence 2230. Set shares a list while copy duplicates it: after the changes a
// and b hold 1, 2, 3 and c holds 0, 1, 2. Setting an item that is not there raises -10006, where
// reading it raises -1728.
const Case kStatements[] = {
    {"set_and_copy_share_or_copy_lists",
     "set a to {1, 2}\nset b to a\ncopy a to c\nset end of b to 3\nset beginning of c to 0\n"
     "return (a as text) & \"|\" & (c as text)",
     "", std::string("123|012")},
    {"set_item_in_place", "set l to {1, 2, 3}\nset item 2 of l to \"x\"\nset last item of l to \"y\"\nreturn l as text",
     "", std::string("1xy")},
    {"set_item_out_of_range", "set l to {1}\nset item 3 of l to 0", "", -10006},
    {"set_character_fails", "set s to \"abc\"\nset character 1 of s to \"x\"", "", -10006},
    {"set_list_pattern_swaps", "set {a, b} to {1, 2}\nset {a, b} to {b, a}\nreturn (a as text) & b", "",
     std::string("21")},
    {"set_record_field", "set r to {n:1}\nset n of r to 5\nset r's n to (n of r) + 1\nreturn n of r", "",
     std::string("6")},
    {"variables_ignore_case", "set Name to \"x\"\nreturn NAME & name", "", std::string("xx")},
    {"pipe_identifier", "set |my var| to 3\nreturn |my var|", "", std::string("3")},
    {"undefined_variable", "return nothingHere", "", -2753},
    {"if_else_if_else",
     "set out to \"\"\nrepeat with n from 1 to 3\nif n = 1 then\nset out to out & \"a\"\nelse if n is 2 then\n"
     "set out to out & \"b\"\nelse\nset out to out & \"c\"\nend if\nend repeat\nreturn out",
     "", std::string("abc")},
    {"if_without_then_and_plain_end", "if true\nreturn \"y\"\nend", "", std::string("y")},
    {"one_line_if", "if input is \"a\" then return \"first\"\nreturn \"second\"", "a", std::string("first")},
    {"if_needs_boolean", "if 3 then return 1", "", -1700},
    {"repeat_forever_with_exit", "set n to 0\nrepeat\nset n to n + 1\nif n = 5 then exit repeat\nend repeat\nreturn n",
     "", std::string("5")},
    {"repeat_times", "set s to \"\"\nrepeat 3 times\nset s to s & \"x\"\nend repeat\nreturn s", "", std::string("xxx")},
    {"repeat_zero_times", "set s to \"\"\nrepeat 0 times\nset s to \"ran\"\nend repeat\nreturn s", "", std::string("")},
    {"repeat_while", "set n to 1\nrepeat while n < 100\nset n to n * 2\nend repeat\nreturn n", "", std::string("128")},
    {"repeat_until", "set n to 1\nrepeat until n > 100\nset n to n * 3\nend repeat\nreturn n", "", std::string("243")},
    {"repeat_from_to_by",
     "set s to \"\"\nrepeat with i from 10 to 1 by -3\nset s to s & i & \",\"\nend repeat\nreturn s", "",
     std::string("10,7,4,1,")},
    {"repeat_from_to_fixed_turns",
     "set n to 0\nrepeat with i from 1 to 3\nset i to 10\nset n to n + 1\nend repeat\nreturn n", "", std::string("3")},
    {"repeat_from_to_empty", "set n to 0\nrepeat with i from 5 to 1\nset n to n + 1\nend repeat\nreturn n", "",
     std::string("0")},
    {"repeat_step_zero", "repeat with i from 1 to 2 by 0\nend repeat", "", -2700},
    {"repeat_in_list", "set total to 0\nrepeat with x in {1, 2, 3}\nset total to total + x\nend repeat\nreturn total",
     "", std::string("6")},
    {"repeat_in_list_variable_is_a_reference",
     "set n to 0\nrepeat with w in {\"the\", \"a\", \"the\"}\nif w = \"the\" then set n to n + 1\n"
     "if w ≠ \"the\" then set n to n + 10\nif contents of w = \"the\" then set n to n + 100\n"
     "if w & \"\" = \"the\" then set n to n + 1000\nend repeat\nreturn n",
     "", std::string("2230")},
    {"repeat_in_list_reference_sets_the_item",
     "set l to {1, 2}\nrepeat with w in l\nset contents of w to w * 10\nend repeat\nreturn l as text", "",
     std::string("1020")},
    {"repeat_in_list_variable_set_again_holds_a_value",
     "repeat with w in {\"a\"}\nset w to contents of w\nreturn w = \"a\"\nend repeat", "", std::string("true")},
    {"repeat_in_text", "set s to \"\"\nrepeat with c in input\nset s to c & s\nend repeat\nreturn s", "abc",
     std::string("cba")},
    {"exit_inner_repeat_only",
     "set n to 0\nrepeat 3 times\nrepeat\nexit repeat\nend repeat\nset n to n + 1\nend repeat\nreturn n", "",
     std::string("3")},
    {"try_catches_message_and_number",
     "try\nerror \"boom\" number 42\non error msg number num\nreturn msg & num\nend try", "", std::string("boom42")},
    {"try_catches_runtime_error", "try\nset x to item 5 of {1}\non error e number n\nreturn n as text\nend try", "",
     std::string("-1728")},
    {"try_without_handler_swallows", "try\nerror \"x\"\nend try\nreturn \"after\"", "", std::string("after")},
    {"try_end_error", "try\n1 / 0\non error\nreturn \"caught\"\nend error", "", std::string("caught")},
    {"error_default_number", "error \"plain\"", "", -2700},
    {"error_number_only", "error number -128", "", -128},
    {"error_rethrown_from_handler",
     "try\nerror \"a\" number 5\non error m number n\nerror m & \"!\" number n + 1\nend try", "", 6},
    {"set_record_pattern", "set {name:nm, Age:k} to {age:7, name:\"Ann\", x:0}\nreturn nm & k", "",
     std::string("Ann7")},
    {"set_nested_pattern",
     "set {p, q, {lastName:r}} to {1, 2, {firstName:\"Al\", lastName:\"Lee\"}}\nreturn \"\" & p & q & r", "",
     std::string("12Lee")},
    {"set_record_pattern_missing_label", "set {name:nm} to {age:7}", "", -1728},
    {"run_script_text", "return run script \"3 + 4\"", "", std::string("7")},
    {"run_script_with_parameters",
     "return (run script \"on run {a, b}\nreturn a & b\nend run\" with parameters {\"x\", \"y\"}) & "
     "(run script \"on run argv\nreturn count of argv\nend run\" with parameters {1, 2, 3})",
     "", std::string("xy3")},
    {"run_script_error_reaches_the_caller", "run script \"1 / 0\"", "", -2701},
    {"run_script_that_does_not_compile", "run script \"set x to\"", "", -2741},
    {"result_of_last_statement", "set x to \"last\"", "", std::string("last")},
    {"log_goes_on", "log \"note\"\nlog {1, 2}\nreturn \"done\"", "", std::string("done")},
    {"continuation_and_comments",
     "set s to \"a\" & ¬\n  \"b\" -- a comment\n# another\n(* block (* nested *) still *)\nreturn s", "",
     std::string("ab")},
    {"local_hides_property_free_name", "local x\nset x to 2\nreturn x", "", std::string("2")},
    {"shell_script", "return do shell script \"printf '%s' \" & quoted form of input & \" | tr a-z A-Z\"", "it's ok",
     std::string("IT'S OK")},
    {"shell_script_line_endings", "return do shell script \"printf 'a\\\\nb\\\\n'\"", "", std::string("a\rb")},
    {"shell_script_without_altering_keeps_every_line_feed",
     "return do shell script \"printf 'a\\\\nb\\\\n\\\\n'\" without altering line endings", "", std::string("a\nb\n\n")},
    {"shell_script_failure_number_is_status", "do shell script \"echo bad >&2; exit 3\"", "", 3},
    {"shell_script_failure_message", "try\ndo shell script \"echo bad >&2; exit 3\"\non error m\nreturn m\nend try", "",
     std::string("bad")},
    {"shell_script_failure_without_stderr_says_its_output",
     "try\ndo shell script \"echo 'no such entry'; exit 1\"\non error m number n\nreturn m & n\nend try", "",
     std::string("no such entry1")},
    {"shell_script_sees_no_input", "return do shell script \"cat; echo end\"", "", std::string("end")},
};
// Backslashes in the shell rows pass through several readers: \\\\n in C++ is \\n in the script,
// which is \n in the shell command, which printf turns into a line feed. The answer loses one
// final line feed and the others become returns, so a and b on two lines come back as "a\rb";
// without altering line endings keeps the bytes as they are. A failing command raises its exit
// status as the error number, with stderr as the message, or its output when stderr is empty. The
// row that runs cat would wait forever if the command inherited an open input.
INSTANTIATE_TEST_SUITE_P(Statements, LanguageTest, testing::ValuesIn(kStatements));

// Texts share their bytes and are changed in place where nothing else holds
// them: what each holder sees stays its own.
const Case kSharing[] = {
    {"slice_appended_to_leaves_its_text", "set t to text 2 thru 4 of input\nset t to t & \"!\"\nreturn input & \"|\" & t",
     "héllo wörld", std::string("héllo wörld|éll!")},
    {"item_appended_to_leaves_its_list",
     "set L to paragraphs of input\nset p to item 1 of L\nset p to p & \"x\"\nreturn (item 1 of L) & \"|\" & p", "ab\ncd",
     std::string("ab|abx")},
    {"slice_beyond_ascii_counts_and_finds_its_own_characters",
     "set t to text 2 thru -1 of input\nreturn (character 1 of t) & (count characters of t) & (offset of \"l\" in t)",
     "xéllo", std::string("é42")},
    {"appended_text_is_the_handler_result", "set s to \"a\"\nrepeat 3 times\nset s to s & \"b\"\nend repeat", "",
     std::string("abbb")},
    {"result_stays_when_its_variable_changes_later",
     "set s to \"a\"\nset s to s & \"b\"\nrepeat with s from 1 to 2\nend repeat", "", std::string("ab")},
    {"text_appended_to_itself", "set s to input\nset s to s & s\nreturn s", "ü", std::string("üü")},
    {"list_joins_beyond_ascii",
     "set AppleScript's text item delimiters to \"·\"\nreturn \"\" & (count characters of ({\"é\", 1, \"ü\"} as text))",
     "", std::string("5")},
    {"appended_mark_joins_the_last_character",
     "set s to \"e\"\nset s to s & (character 1 of input)\nset t to \"‘\"\nset t to t & \"’\"\n"
     "return \"\" & (count characters of s) & (count characters of t)",
     "\u0301x", std::string("12")},
    {"offset_of_a_typographic_quote",
     "return \"\" & (offset of \"’\" in \"it's\") & (offset of \"’\" in \"it’s\") & (offset of \"K\" in \"ok\")", "",
     std::string("032")},
    {"text_items_by_space_beyond_ascii",
     "set AppleScript's text item delimiters to space\nset L to text items of input\n"
     "return \"\" & (count of L) & \"|\" & item 2 of L & \"|\" & item 3 of L & \"|\" & item 4 of L",
     "a ‘b’  é", std::string("4|‘b’||é")},
    {"begins_and_ends_with_at_the_edges",
     "return ({input ends with \"ABC\", input begins with \"X\", input ends with \"é\", \"e\" ends with \"é\"}) as text",
     "xyzabc", std::string("truetruefalsefalse")},
};
// Rows here use text beyond ASCII, where counts of bytes and characters differ, and append to a
// slice, an item or the text itself, where a write into shared bytes would show up in the other
// holder. Joining can also change the count: "e" followed by a combining accent is one character,
// while two curly quotes stay two, hence "12". A curly apostrophe does not match a straight one,
// so the offsets are 0, 3 and 2. Two spaces in a row leave an empty third text item.
INSTANTIATE_TEST_SUITE_P(Sharing, LanguageTest, testing::ValuesIn(kSharing));

// Whole scripts: handlers, properties and globals working together.
class ScriptLanguageTest : public testing::TestWithParam<Case> {};

// Sources here go to RunProcess as they stand, so each must define its own process(input) handler;
// without one the call has nothing to answer it. Handlers, properties and globals are declared at
// the top level, which the wrapper used by LanguageTest would turn into the inside of a handler.
TEST_P(ScriptLanguageTest, AnswersAsAppleScriptDoes) {
  // Only process is called, and the script's own top level is not run. Property initial values
  // still apply, but other top-level statements have no effect: in
  // top_level_statements_do_not_run_for_a_call, ran keeps "no" although a statement sets it to
  // "yes".
  ExpectOutcome(RunProcess(GetParam().source, GetParam().input), GetParam());
}

// In the first row, p is read before bump() is called, so "set p to p & bump()" joins the old
// "<aé" with an empty text and then overwrites the "!" that bump added; saved still holds "<", as
// later appends must not reach it. A list argument is shared with the caller, so addTo's change is
// seen there. A list put into itself goes in as a copy: {1} becomes {1, {1}}, whose second item
// counts 1, where a shared one would count 2 and contain itself. Recursion to 10 stays an integer,
// since 3628800 is below 2^29.
const Case kScripts[] = {
    {"property_and_global_appended_to_in_a_loop",
     "property p : \"<\"\nglobal g\non bump()\nset p to p & \"!\"\nreturn \"\"\nend bump\n"
     "on process(input)\nset g to \"[\"\nset saved to p\nrepeat with c in characters of input\nset p to p & c\n"
     "set g to g & c\nend repeat\nset p to p & bump()\nreturn p & \"|\" & g & \"|\" & saved\nend process\n",
     "aé", std::string("<aé|[aé|<")},
    {"recursion",
     "on factorial(n)\nif n ≤ 1 then return 1\nreturn n * (factorial(n - 1))\nend factorial\n"
     "on process(input)\nreturn factorial(input as integer)\nend process\n",
     "10", std::string("3628800")},
    {"to_handler_called_with_my",
     "to double(x)\nreturn x * 2\nend double\non process(input)\nreturn my double(input)\nend process\n", "21",
     std::string("42")},
    {"handler_names_ignore_case",
     "on Helper()\nreturn \"h\"\nend helper\non process(input)\nreturn HELPER()\nend process\n", "", std::string("h")},
    {"handler_gives_its_last_result", "on f()\nset x to 5\nend f\non process(input)\nreturn f() + 1\nend process\n", "",
     std::string("6")},
    {"no_result_used_in_expression", "on f()\nend f\non process(input)\nreturn f() & \"x\"\nend process\n", "", -2763},
    {"locals_belong_to_their_handler",
     "on f()\nreturn secret\nend f\non process(input)\nset secret to 1\nreturn f()\nend process\n", "", -2753},
    {"properties_seen_everywhere",
     "property greeting : \"hi\"\nproperty both : greeting & \"!\"\n"
     "on process(input)\nreturn both & \" \" & my greeting\nend process\n",
     "", std::string("hi! hi")},
    {"properties_set_in_handlers",
     "property n : 0\non bump()\nset n to n + 1\nend bump\non process(input)\nbump()\nbump()\nreturn n\nend process\n",
     "", std::string("2")},
    {"global_declared_at_top",
     "global total\non add(x)\nset total to total + x\nend add\n"
     "on process(input)\nset total to 10\nadd(5)\nreturn total\nend process\n",
     "", std::string("15")},
    {"global_declared_in_handlers",
     "on setIt()\nglobal g\nset g to \"G\"\nend setIt\non process(input)\nglobal g\nsetIt()\nreturn g\nend process\n",
     "", std::string("G")},
    {"global_never_set", "global g\non process(input)\nreturn g\nend process\n", "", -2753},
    {"my_unknown", "on process(input)\nreturn my nothing\nend process\n", "", -2753},
    {"unknown_handler_called", "on process(input)\nreturn missingHandler(1)\nend process\n", "", -1708},
    {"wrong_number_of_arguments", "on f(a)\nend f\non process(input)\nf(1, 2)\nend process\n", "", -1721},
    {"error_passes_out_of_handlers",
     "on inner()\nerror \"deep\" number 99\nend inner\non process(input)\ninner()\nend process\n", "", 99},
    {"try_catches_error_of_a_handler",
     "on inner()\nerror \"deep\" number 99\nend inner\n"
     "on process(input)\ntry\ninner()\non error m number n\nreturn m & n\nend try\nend process\n",
     "", std::string("deep99")},
    {"exit_repeat_from_try",
     "on process(input)\nset n to 0\nrepeat\ntry\nset n to n + 1\nif n = 3 then exit repeat\nend try\nend repeat\n"
     "return n\nend process\n",
     "", std::string("3")},
    {"return_from_inside_loops",
     "on find(l, x)\nrepeat with i from 1 to count of l\nif item i of l is x then return i\nend repeat\nreturn 0\nend "
     "find\n"
     "on process(input)\nreturn find({\"a\", \"b\", \"c\"}, input)\nend process\n",
     "B", std::string("2")},
    {"lists_shared_with_handlers",
     "on addTo(l)\nset end of l to \"!\"\nend addTo\non process(input)\nset l to {input}\naddTo(l)\nreturn l as "
     "text\nend process\n",
     "x", std::string("x!")},
    {"delimiters_are_one_setting_for_the_script",
     "on dash()\nset AppleScript's text item delimiters to \"-\"\nend dash\n"
     "on process(input)\ndash()\nreturn {1, 2} as text\nend process\n",
     "", std::string("1-2")},
    {"top_level_statements_do_not_run_for_a_call",
     "property ran : \"no\"\nset ran to \"yes\"\non process(input)\nreturn ran\nend process\n", "", std::string("no")},
    {"list_put_into_itself_goes_in_as_a_copy",
     "on process(input)\nset l to {1}\nset end of l to l\nreturn count of item 2 of l\nend process\n", "",
     std::string("1")},
};
// The error rows tell apart failures that look alike. A variable never set, a global never given a
// value and another handler's local all raise -2753; calling a handler that does not exist raises
// -1708, and passing the wrong number of arguments -1721. Using the result of a handler that
// produced none raises -2763, though a handler without a return still gives its last result, so
// f() + 1 is 6 after "set x to 5". An error a script raises keeps its own number on the way out of
// nested handlers.
INSTANTIATE_TEST_SUITE_P(Scripts, ScriptLanguageTest, testing::ValuesIn(kScripts));

}  // namespace
}  // namespace vantrel::test
