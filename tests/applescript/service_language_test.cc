// What service scripts use beyond the core language, feature by feature:
// considering/ignoring, character codes, tell, text spans, rounding, classes,
// dates, Unicode text, building values in place, script objects, labelled
// parameters, and the errors for what Linux lacks. Expected answers are the Mac's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "applescript/script_support.h"
#include "support/test_support.h"

namespace vantrel::test {
namespace {

// Runs tables of short scripts and compares each answer with a fixed text or error number.
// ServiceLanguageTest wraps a row's source as the body of process, while ServiceScriptTest takes
// whole scripts, since script objects and labelled handlers are defined outside a handler. Both
// pass the outcome to ExpectOutcome along with the row that holds the expectation. The stop-hook
// and reach tests at the end use RunOptions instead: one to interrupt a script, the other to bar
// it from acting on anything outside itself. Each run compiles its source afresh, so a row must
// set up whatever it depends on.
class ServiceLanguageTest : public testing::TestWithParam<Case> {};

// The type of a row's last value decides the check: an int is an error number to be raised, a
// string is the reply's text. A numeric answer must therefore be written as text, as in
// std::string("65").
TEST_P(ServiceLanguageTest, AnswersAsAppleScriptDoes) {
  ExpectOutcome(RunBody(GetParam().source, GetParam().input), GetParam());
}

// Text comparison ignores case unless a block says otherwise, and the former rule returns when the
// block ends. With case considered, "HaBb" contains no "h" and the first "b" is at 4, hence
// "false4"; "aXbxc" splits at the small x alone, giving 2 items where ignoring case would give 3.
// Without numeric strings, "1.10" > "1.9" is decided by 1 against 9 and is false; with them it is
// 10 against 9 and true.
const Case kConsidering[] = {
    {"considering_case_equality", "considering case\nreturn \"ABC\" = \"abc\"\nend considering", "",
     std::string("false")},
    {"rules_end_with_the_block", "considering case\nset x to 1\nend considering\nreturn \"ABC\" = \"abc\"", "",
     std::string("true")},
    {"considering_case_contains_and_offset",
     "considering case\nreturn \"\" & (input contains \"h\") & (offset of \"b\" in input)\nend considering", "HaBb",
     std::string("false4")},
    {"considering_case_text_items",
     "set AppleScript's text item delimiters to \"x\"\nconsidering case\nreturn count of text items of input\nend "
     "considering",
     "aXbxc", std::string("2")},
    {"ignoring_white_space_and_punctuation",
     "ignoring white space and punctuation\nreturn \"it's, a b!\" = \"its ab\"\nend ignoring", "",
     std::string("true")},
    {"ignoring_hyphens", "ignoring hyphens\nreturn \"e-mail\" = \"email\"\nend ignoring", "", std::string("true")},
    {"hyphens_considered_by_default", "return \"e-mail\" = \"email\"", "", std::string("false")},
    {"ignoring_diacriticals",
     "ignoring diacriticals\nreturn (\"résumé\" = \"resume\") and (offset of \"e\" in \"café!\") = 4\nend ignoring", "",
     std::string("true")},
    {"numeric_strings",
     "set plain to \"1.10\" > \"1.9\"\nconsidering numeric strings\nreturn \"\" & plain & (\"1.10\" > \"1.9\") & "
     "(\"file9\" < \"file10\")\nend considering",
     "", std::string("falsetruetrue")},
    {"but_switches_the_list",
     "ignoring case and punctuation but considering white space\nreturn \"\" & (\"A.b\" = \"ab\") & (\"a b\" = "
     "\"ab\")\nend ignoring",
     "", std::string("truefalse")},
    {"application_responses_accepted", "ignoring application responses\nreturn 1\nend ignoring", "",
     std::string("1")},
    {"considering_reaches_called_handlers", "considering case\nreturn input = \"abc\"\nend considering", "ABC",
     std::string("false")},
};
// The prefix must be unique among the instantiations of one suite. Rows are numbered by position
// in the test names, so inserting a row renumbers those below it; the case name is what identifies
// a row in a failure.
INSTANTIATE_TEST_SUITE_P(Considering, ServiceLanguageTest, testing::ValuesIn(kConsidering));

// ASCII character and ASCII number use Mac Roman above 127: 128 is Ä, 210 is “, é is 142 and € is
// 219. A code outside 0 to 255 raises -1703. The id forms use Unicode code points instead, so 😀 is
// the single number 128512 and not two surrogates. 55296 is D800 in hexadecimal, a lone surrogate
// that stands for no character, and raises -1700. On a record, id is an ordinary field.
const Case kCharacterCodes[] = {
    {"ascii_character", "return (ASCII character 65) & (ASCII character 128) & (ASCII character 210)", "",
     std::string("AÄ“")},
    {"ascii_number", "return \"\" & (ASCII number \"a\") & \",\" & (ASCII number \"é\") & \",\" & (ASCII number input)",
     "€", std::string("97,142,219")},
    {"ascii_character_out_of_range", "return ASCII character 300", "", -1703},
    {"id_of_one_character", "return id of \"A\"", "", std::string("65")},
    {"id_of_text_is_a_list",
     "set AppleScript's text item delimiters to \",\"\nreturn (id of input) as text", "hé😀",
     std::string("104,233,128512")},
    {"character_id", "return (character id 233) & (character id {72, 105}) & (string id 33)", "",
     std::string("éHi!")},
    {"character_id_refuses_a_surrogate", "return character id 55296", "", -1700},
    {"id_of_record_is_its_field", "return id of {id:7}", "", std::string("7")},
};
INSTANTIATE_TEST_SUITE_P(CharacterCodes, ServiceLanguageTest, testing::ValuesIn(kCharacterCodes));

// A range between two words keeps what stands between them, here "; ", and negative positions
// count from the end. Plain round takes halves to the even neighbour: 2.5 gives 2, 3.5 gives 4 and
// -2.5 gives -2. "As taught in school" takes them away from zero, to 3 and -3. For -2.7, rounding
// down gives -3 and toward zero gives -2.
const Case kTextAndNumbers[] = {
    {"text_from_characters", "return text from character 2 to character 4 of input", "abcdef", std::string("bcd")},
    {"text_from_words", "return text from word 2 to word 3 of input", "one, two; three four",
     std::string("two; three")},
    {"text_from_numbers", "return text from 2 to -2 of input", "abcdef", std::string("bcde")},
    {"text_from_out_of_range", "return text from word 2 to word 9 of input", "a b", -1728},
    {"round_every_mode",
     "set AppleScript's text item delimiters to \",\"\nreturn {round 2.5, round 3.5, round -2.5, round 2.5 rounding "
     "as taught in school, round -2.5 rounding as taught in school, round 2.1 rounding up, round -2.7 rounding down, "
     "round -2.7 rounding toward zero, round 2.5 rounding to nearest, round 7} as text",
     "", std::string("2,4,-2,3,-3,3,-3,-2,2,7")},
    {"round_text_number", "return round \"1.6\"", "", std::string("2")},
    {"class_of_each_kind",
     "set AppleScript's text item delimiters to \",\"\nreturn {class of \"a\", class of 1, class of 1.5, class of "
     "{}, class of {a:1}, class of true, class of (current date), class of (POSIX file \"/x\")} as text",
     "", std::string("text,integer,real,list,record,boolean,date,file")},
    {"class_compared_with_a_class_name",
     "return (class of input is text) and (class of 3 is integer) and (class of {} is not record)", "x",
     std::string("true")},
};
// The class names in this table are joined as text by the comma delimiter, so the check covers how
// a class is written as well as which class a value has.
INSTANTIATE_TEST_SUITE_P(TextAndNumbers, ServiceLanguageTest, testing::ValuesIn(kTextAndNumbers));

// The current date differs on every run, so the rows test ranges, differences, or dates whose
// parts they set themselves. Two days, three hours less four minutes is 172800 + 10800 - 240 =
// 183360 seconds. Day is set to 1 before month and year because a day the new month lacks runs on
// into the next: on the 31st, switching to February would land in March. That running on is tested
// itself: day 30 of February 2023, which has 28 days, is March 2.
const Case kDates[] = {
    {"current_date_parts",
     "set d to current date\nreturn (year of d > 2000) and ((month of d) as integer) ≥ 1 and (day of d) ≤ 31 and "
     "(d's hours) < 24 and (time of d) < 86400",
     "", std::string("true")},
    {"date_arithmetic", "set d to current date\nset e to d + 2 * days + 3 * hours - 4 * minutes\nreturn e - d", "",
     std::string("183360")},
    {"date_comparison", "set d to current date\nreturn (d + 1 < d) or (d - weeks > d)", "", std::string("false")},
    {"date_texts",
     "set d to current date\nreturn ((time string of d) contains \":\") and ((date string of d) contains \", \") "
     "and ((d as text) contains \" at \") and ((weekday of d) as text) ends with \"day\"",
     "", std::string("true")},
    {"date_parts_are_writable",
     "set d to current date\nset day of d to 1\nset year of d to 2024\nset month of d to February\nset day of d to 29\n"
     "set time of d to 0\nset hours of d to 13\nset minutes of d to 2\nset seconds of d to 5\n"
     "return (short date string of d) & \" \" & (time string of d) & \" \" & (weekday of d)",
     "", std::string("2/29/24 1:02:05 PM Thursday")},
    {"day_past_the_months_end_runs_on",
     "set d to current date\nset day of d to 1\nset month of d to 2\nset year of d to 2023\nset day of d to 30\n"
     "return short date string of d",
     "", std::string("3/2/23")},
    {"date_in_a_list_changed_where_it_is",
     "set l to {current date}\nset time of item 1 of l to 0\nreturn time of item 1 of l", "", std::string("0")},
    {"weekday_cannot_be_set", "set d to current date\nset weekday of d to Monday", "", -10006},
    {"date_pattern", "set {year:y, month:m} to current date\nreturn y > 2000 and (m as integer) ≤ 12", "",
     std::string("true")},
    {"date_times_text_fails", "return (current date) * 2", "", -1700},
    {"delay", "delay 0.01\ndelay\nreturn \"waited\"", "", std::string("waited")},
};
INSTANTIATE_TEST_SUITE_P(Dates, ServiceLanguageTest, testing::ValuesIn(kDates));

// A character here is a grapheme cluster: e with a combining accent, a thumb with its skin tone,
// and a flag of two code points each count as one. Composed and decomposed spellings compare
// equal, and case folding treats the two forms of small sigma alike. Words break at the hyphen but
// not at the apostrophe or the decimal point. The last expected text is split into two literals
// because the letter a is a hexadecimal digit and would otherwise be read as part of the \x81
// escape.
const Case kUnicode[] = {
    {"decomposed_letter_is_one_character", "return count of characters of input", "e\xCC\x81t\xC3\xA9",
     std::string("3")},
    {"emoji_sequences_are_characters", "return \"\" & (count of input) & \",\" & (character 2 of input)",
     "a👍🏽🇫🇷", std::string("3,👍🏽")},
    {"text_range_keeps_clusters", "return text 2 thru -1 of input", "e\xCC\x81xy", std::string("xy")},
    {"composed_and_decomposed_are_equal", "return input = \"été\"", "e\xCC\x81t\xC3\xA9", std::string("true")},
    {"case_folding_beyond_a_table", "return (\"ǅUNGLA\" = \"ǆungla\") and (\"ΟΔΟΣ\" = \"οδος\")", "",
     std::string("true")},
    {"icu_words", "set AppleScript's text item delimiters to \"|\"\nreturn (words of input) as text",
     "naïve café, x-ray l'été 3.5", std::string("naïve|café|x|ray|l'été|3.5")},
    {"reverse_characters_keeps_accents",
     "set AppleScript's text item delimiters to \"\"\nreturn (reverse of characters of input) as text",
     "ae\xCC\x81", std::string("e\xCC\x81" "a")},
};
INSTANTIATE_TEST_SUITE_P(Unicode, ServiceLanguageTest, testing::ValuesIn(kUnicode));

// Appending to a variable must not change another variable that got the same value earlier: b
// stays "x" while a becomes "xy", which gives "xxy". In s & s & s each s is the value from before
// the statement; if the second append saw the grown text, "ab" would end as eight letters instead
// of "ababab". An append that fails leaves the old value whole. A combining mark appended to "e"
// joins it, so the count is 1 and cannot be found by adding up the parts.
const Case kBuilding[] = {
    {"appending_leaves_other_holders_alone", "set a to \"x\"\nset b to a\nset a to a & \"y\"\nreturn b & a", "",
     std::string("xxy")},
    {"appending_to_a_shared_list", "set l to {1}\nset m to l\nset l to l & 2\nreturn \"\" & (count of m) & (count of l)",
     "", std::string("12")},
    {"appending_as_string", "set a to \"x\"\nset b to a\nset a to (a & 1 & {2, 3}) as string\nset l to {1}\n"
     "set l to (l & 2) as string\nreturn b & \",\" & a & \",\" & l", "", std::string("x,x123,12")},
    {"appending_the_text_to_itself", "set s to \"ab\"\nset s to s & s & s\nreturn s", "", std::string("ababab")},
    {"failed_append_keeps_the_value", "set s to \"a\"\ntry\nset s to s & {b:1}\nend try\nreturn s", "",
     std::string("a")},
    {"appended_mark_joins_the_last_character", "set s to \"e\"\nset s to s & input\nreturn count of s",
     "\xCC\x81", std::string("1")},
    {"character_loop",
     "set out to \"\"\nrepeat with c in characters of input\nset out to out & c & \"-\"\nend repeat\nreturn out",
     "aé👍", std::string("a-é-👍-")},
    {"list_loop", "set l to {}\nrepeat with i from 1 to 5\nset l to l & i\nend repeat\nreturn l as text", "",
     std::string("12345")},
};
INSTANTIATE_TEST_SUITE_P(Building, ServiceLanguageTest, testing::ValuesIn(kBuilding));

// In a tell block, bare words such as length, and it, refer to the target: for "one two three"
// that gives 3 words and 13 characters. Variables set inside stay visible after the block. Telling
// an application raises -10814, and an unsupported command raises -1708 with its name in the
// message, both when the statement runs and not when it is compiled. The tell to Mail is therefore
// harmless under a false condition, while in the last row the input "no" makes the condition true
// and say fails.
const Case kTellAndMissing[] = {
    {"tell_me_to", "tell me to set x to 5\nreturn x", "", std::string("5")},
    {"tell_me_block", "tell me\nset x to \"in\"\nend tell\nreturn x", "", std::string("in")},
    {"tell_a_value",
     "tell input\nreturn \"\" & (count words) & \",\" & its length & \",\" & word 2 & \",\" & (count of it) & \",\" & "
     "(words 2 thru 3 as text) & \",\" & last character\nend tell",
     "one two three", std::string("3,13,two,13,twothree,e")},
    {"tell_a_record_to", "tell {a:1, b:2} to return its b", "", std::string("2")},
    {"tell_application_is_not_available", "tell application \"Finder\"\nactivate\nset x to name of every window\nend tell",
     "", -10814},
    {"tell_application_one_line", "tell application \"TextEdit\" to activate\nreturn 1", "", -10814},
    {"tell_application_message",
     "try\ntell application \"System Events\"\ntell process \"X\"\nkeystroke \"c\" using command down\nend tell\nend "
     "tell\non error m number n\nreturn m & n\nend try",
     "", std::string("The application “System Events” is not available on Linux.-10814")},
    {"tell_application_not_run_is_harmless", "if false then\ntell application \"Mail\" to quit\nend if\nreturn \"ok\"",
     "", std::string("ok")},
    {"unknown_command_names_itself",
     "try\nset x to 1\n  say \"hello\" using \"Alex\"\non error m number n\nreturn m & n\nend try", "",
     std::string("The command “say” is not supported on Linux.-1708")},
    {"unknown_command_without_parameters", "beep\nreturn 1", "", -1708},
    {"unknown_command_of_two_words",
     "try\nset f to choose file with prompt \"Pick\"\non error m\nreturn m\nend try", "",
     std::string("The command “choose file” is not supported on Linux.")},
    {"unknown_command_only_when_it_runs", "if input is \"no\" then say \"x\"\nreturn \"fine\"", "no", -1708},
};
INSTANTIATE_TEST_SUITE_P(TellAndMissing, ServiceLanguageTest, testing::ValuesIn(kTellAndMissing));

// An element named by class counts only items of that class: integer -1 is the last integer, 4,
// and 2.5 is the one real, since integers are not counted as reals. The joined answer lists the
// results in the order of the expressions. Asking for integers of a text fails with -1728 even
// when the text is all digits. PATH is compared with what the shell prints, so the row does not
// depend on a particular value.
const Case kListsAndEnvironment[] = {
    {"items_by_class",
     "set l to {1, \"a\", 2.5, {3}, {k:1}, true, \"b\", 4}\nset AppleScript's text item delimiters to \",\"\n"
     "return {integer 1 of l, integer -1 of l, (every integer of l) as text, (strings of l) as text, "
     "(every text of l) as text, count of reals of l, count of lists of l, count records of l, first boolean of l, "
     "text 2 of l, (integers 1 thru 2 of l) as text} as text",
     "", std::string("1,4,1,4,a,b,a,b,1,1,1,true,b,1,4")},
    {"item_by_class_out_of_range", "return integer 3 of {1, \"a\", 2}", "", -1728},
    {"items_by_class_of_text", "return every integer of input", "123", -1728},
    {"filter_on_text_is_refused",
     "try\nreturn every word of input whose it starts with \"a\"\non error m number n\nreturn m & n\nend try", "a b",
     std::string("Can’t get every word of \"a b\" whose it starts with \"a\".-1728")},
    {"system_attribute",
     "return (system attribute \"VANTREL_NEVER_SET\") & \"|\" & ((system attribute \"PATH\") is "
     "(do shell script \"printf %s \\\"$PATH\\\"\")) & \"|\" & ((system attribute) contains \"PATH\")",
     "", std::string("|true|true")},
};
INSTANTIATE_TEST_SUITE_P(ListsAndEnvironment, ServiceLanguageTest, testing::ValuesIn(kListsAndEnvironment));

// Whole scripts, for what lives outside handlers: script objects and the
// handlers that take labelled parameters.
class ServiceScriptTest : public testing::TestWithParam<Case> {};

// Each source in these tables must define process(input) itself, unless it is meant to fail at
// compiling, since nothing is wrapped around it here.
TEST_P(ServiceScriptTest, AnswersAsAppleScriptDoes) {
  ExpectOutcome(RunProcess(GetParam().source, GetParam().input), GetParam());
}

// A counter object at the top of the script, shared by the cases below.
const std::string kCounter =
    "script Counter\nproperty n : 0\non bump()\nset n to n + 1\nreturn n\nend bump\nend script\n";

// Calls act on one shared object: two tells bring n to 1 and 2, then the return expression, read
// left to right, gives 3 and 4. Set makes another name for the object and copy a separate one,
// hence 1 and 2 in "12". Every call of a maker gives an object with its own n: bumping twice, two
// times over, takes 10 to 14, while the other goes from 100 to 102. Names not found in an object
// are looked up in the enclosing script. While b is being computed, peek finds no value for it and
// answers "none".
const Case kScriptObjects[] = {
    {"every_way_to_call_a_handler",
     kCounter +
         "on process(input)\ntell Counter to bump()\ntell Counter\nbump()\nend tell\n"
         "return \"\" & Counter's bump() & \",\" & (bump() of Counter) & \",\" & (n of Counter) & \",\" & Counter's n\n"
         "end process\n",
     "", std::string("3,4,4,4")},
    {"properties_set_from_outside",
     kCounter + "on process(input)\nset Counter's n to 10\nset n of Counter to (n of Counter) + 5\n"
                "return Counter's bump()\nend process\n",
     "", std::string("16")},
    {"object_keeps_its_state_between_calls",
     kCounter + "on process(input)\nCounter's bump()\nreturn Counter's bump()\nend process\n", "", std::string("2")},
    {"my_and_properties_are_the_objects_own",
     "property label : \"outer\"\nscript Box\nproperty label : \"inner\"\non describe()\n"
     "return my label & \"/\" & label & \"/\" & my twice()\nend describe\n"
     "on twice()\nreturn label & label\nend twice\nend script\n"
     "on process(input)\nreturn Box's describe() & \"/\" & label\nend process\n",
     "", std::string("inner/inner/innerinner/outer")},
    {"handlers_and_properties_of_the_script_are_inherited",
     "property suffix : \"!\"\non shout(t)\nreturn t & suffix\nend shout\n"
     "script Greeter\nproperty hello : \"hi\" & suffix\non greet(who)\nreturn shout(hello & \" \" & who)\nend greet\n"
     "end script\n"
     "on process(input)\ntell Greeter to return greet(input)\nend process\n",
     "Ann", std::string("hi! Ann!")},
    {"made_in_a_handler_from_its_locals_passed_around",
     "on makeCounter(start)\nscript C\nproperty n : start\non bump()\nset n to n + 1\nreturn n\nend bump\n"
     "end script\nreturn C\nend makeCounter\n"
     "on bumpTwice(c)\nc's bump()\nreturn c's bump()\nend bumpTwice\n"
     "on process(input)\nset a to makeCounter(10)\nset b to makeCounter(100)\nbumpTwice(a)\n"
     "return \"\" & bumpTwice(a) & \",\" & bumpTwice(b) & \",\" & (class of a)\nend process\n",
     "", std::string("14,102,script")},
    {"property_read_while_its_object_is_made_and_after",
     "on makeBox()\nscript Box\nproperty a : 1\nproperty b : my peek()\non peek()\ntry\nreturn \"b=\" & b\n"
     "on error\nreturn \"none\"\nend try\nend peek\nend script\nend makeBox\n"
     "on process(input)\nset x to makeBox()\nreturn (b of x) & \",\" & x's peek()\nend process\n",
     "", std::string("none,b=none")},
    {"anonymous_object_given_back_by_its_maker",
     "on makeStack()\nscript\nproperty contents_ : {}\non push(x)\nset end of contents_ to x\nend push\n"
     "on size()\nreturn count of contents_\nend size\nend script\nend makeStack\n"
     "on process(input)\nset s to makeStack()\ns's push(1)\ns's push(2)\nreturn s's size()\nend process\n",
     "", std::string("2")},
    {"run_runs_the_objects_top_level_statements",
     "script Starter\nproperty runs : 0\nset runs to runs + 1\nend script\n"
     "on process(input)\nrun Starter\ntell Starter to run\ntell Starter\nrun\nend tell\n"
     "return runs of Starter\nend process\n",
     "", std::string("3")},
    {"object_holding_itself",
     kCounter + "on process(input)\nset Counter's n to {Counter}\ncopy Counter to other\nset other's n to other\n"
                "return class of (item 1 of n of Counter) as text\nend process\n",
     "", std::string("script")},
    {"set_shares_and_copy_copies",
     kCounter + "on process(input)\nset same to Counter\ncopy Counter to other\nsame's bump()\nother's bump()\n"
                "other's bump()\nreturn \"\" & (n of Counter) & (n of other)\nend process\n",
     "", std::string("12")},
    {"unknown_handler_names_the_object",
     kCounter + "on process(input)\ntry\nCounter's reset()\non error m number e\nreturn m & e\nend try\nend process\n",
     "", std::string("«script Counter» doesn’t understand the “reset” message.-1708")},
    {"unknown_property", kCounter + "on process(input)\nreturn size of Counter\nend process\n", "", -1728},
    {"calling_a_handler_of_something_else", "on process(input)\nreturn input's bump()\nend process\n", "x", -1708},
    {"object_without_end", "script S\nproperty a : 1\non process(input)\nreturn 1\nend process\n", "", -2741},
};
// The row in which an object holds itself also guards against endless descent: both the copy and
// the final cleanup meet a cycle and still have to come to an end.
INSTANTIATE_TEST_SUITE_P(ScriptObjects, ServiceScriptTest, testing::ValuesIn(kScriptObjects));

// Defined above the table because the rows join it into their sources when the table is
// initialized. Its two labels, name and punctuation, let the rows call it in either order, with
// one missing, with one too many, or by position.
const std::string kGreet = "on greet given name:n, punctuation:p\nreturn \"Hello, \" & n & p\nend greet\n";

// Arguments are matched by label, not by order, so "below 5 above 2" binds the same as "above 2
// below 5". With and without pass true and false for the labels they name, and in may stand for
// of. Without inclusive, the numbers between 2 and 5 are 3,4; with it, 2,3,4,5. Faulty calls
// differ by cause: a missing label raises -1701, an unknown one -1708, and a call by position
// -1721. A label repeated in a definition is refused at compiling with -2740.
const Case kLabelledParameters[] = {
    {"given_in_any_order",
     kGreet + "on process(input)\nreturn (greet given punctuation:\"!\", name:input) & "
              "(greet given name:\"Bo\", punctuation:\".\")\nend process\n",
     "Ann", std::string("Hello, Ann!Hello, Bo.")},
    {"with_and_without_give_true_and_false",
     "on shape given shouting:s, brief:b\nset t to \"hi\"\nif s then set t to \"HI\"\nif b then return t\n"
     "return t & \" there\"\nend shape\n"
     "on process(input)\nreturn (shape with shouting without brief) & \",\" & (shape with shouting and brief) & "
     "\",\" & (shape given shouting:false, brief:false)\nend process\n",
     "", std::string("HI there,HI,hi there")},
    {"first_parameter_by_preposition",
     "on trim of t\nrepeat while t begins with \" \"\nset t to text 2 thru -1 of t\nend repeat\nreturn t\nend trim\n"
     "on wrap around x\nreturn \"(\" & x & \")\"\nend wrap\n"
     "on process(input)\nset a to trim of input\nset b to trim in \"  in\"\nreturn wrap around (a & b)\nend process\n",
     "  x", std::string("(xin)")},
    {"several_prepositions_and_given",
     "on pick of l above low below high given inclusive:edges\nset out to {}\nrepeat with r in l\nset x to contents of r\n"
     "if (x > low and x < high) or (edges and (x = low or x = high)) then set end of out to x as integer\n"
     "end repeat\nreturn out\nend pick\n"
     "on cut from t thru n\nreturn text 1 thru n of t\nend cut\n"
     "on process(input)\nset AppleScript's text item delimiters to \",\"\n"
     "return ((pick of {1, 2, 3, 4, 5} above 2 below 5 without inclusive) as text) & \";\" & "
     "((pick of {1, 2, 3, 4, 5} below 5 above 2 given inclusive:true) as text) & \";\" & (cut from \"abcdef\" thru 3)\n"
     "end process\n",
     "", std::string("3,4;2,3,4,5;abc")},
    {"multiword_prepositions",
     "on keep out of l apart from x\nset out to {}\nrepeat with i in l\nif contents of i is not x then set end of out "
     "to contents of i\nend repeat\nreturn count of out\nend keep\n"
     "on process(input)\nreturn keep out of {1, 2, 1, 3} apart from 1\nend process\n",
     "", std::string("2")},
    {"labelled_handler_of_a_script_object",
     "script Box\non wrap around x\nreturn \"[\" & x & \"]\"\nend wrap\nend script\n"
     "on process(input)\ntell Box to return wrap around input\nend process\n",
     "b", std::string("[b]")},
    {"record_labels_still_read_as_labels",
     kGreet + "on process(input)\nset r to {name:\"r\"}\nreturn name of r\nend process\n", "", std::string("r")},
    {"missing_label_names_it",
     kGreet + "on process(input)\ntry\ngreet given name:\"x\"\non error m number e\nreturn m & e\nend try\nend process\n",
     "", std::string("The “punctuation” parameter is missing for greet.-1701")},
    {"unknown_label", kGreet + "on process(input)\ngreet given name:\"x\", punctuation:\"!\", mood:1\nend process\n",
     "", -1708},
    {"labelled_handler_called_by_position", kGreet + "on process(input)\ngreet(\"a\", \"b\")\nend process\n", "",
     -1721},
    {"label_twice_in_a_definition", "on f of a of b\nend f\non process(input)\nend process\n", "", -2740},
};
INSTANTIATE_TEST_SUITE_P(LabelledParameters, ServiceScriptTest, testing::ValuesIn(kLabelledParameters));

// The stop hook: asked at every loop turn and handler call.
TEST(StopHookTest, StopsLoopsAndRecursionWithUserCanceled) {
  int asked = 0;
  applescript::RunOptions options;
  // The hook answers false a hundred times and true from then on, so the script is well under way
  // when it is stopped. It captures asked by reference, which means every run that receives these
  // options counts in the same variable.
  options.should_stop = [&asked] { return ++asked > 100; };
  const ProcessOutcome loop = RunBody("repeat\nend repeat", "", options);
  EXPECT_EQ(loop.ErrorNumber(), -128);
  EXPECT_EQ(loop.ErrorMessage(), "User canceled.");

  // Without this reset the count would still be above 100 and the next script would be stopped at
  // its first question, before it had recursed at all.
  asked = 0;
  const ProcessOutcome recursion =
      RunProcess("on f(n)\nreturn f(n + 1)\nend f\non process(input)\nreturn f(1)\nend process\n", "", options);
  // The recursion has no end condition, so the hook must take effect before the stack limit does;
  // otherwise the number would be -2706.
  EXPECT_EQ(recursion.ErrorNumber(), -128);

  asked = 0;
  // A stop is raised as an ordinary error that try can catch. The handler can still return its
  // value although the hook goes on answering true, as there is no further loop turn or handler
  // call in it.
  const ProcessOutcome caught = RunBody("try\nrepeat\nend repeat\non error m number n\nreturn n\nend try", "", options);
  EXPECT_EQ(caught.text(), "-128");

  asked = 0;
  // The wait itself must ask the hook, and do so repeatedly: a hundred questions are answered with
  // false, and the stop has to come before the sixty seconds are over.
  const ProcessOutcome delay = RunBody("delay 60\nreturn 1", "", options);
  EXPECT_EQ(delay.ErrorNumber(), -128);
}

TEST(StopHookTest, LoadingStopsToo) {
  // Properties take their values while the script loads, by any handler.
  applescript::RunOptions options;
  // Answering true from the first question stops the script at the earliest point. The property's
  // value calls a handler that loops without end, so if loading did not ask the hook, this test
  // would hang rather than fail.
  options.should_stop = [] { return true; };
  const ProcessOutcome outcome = RunProcess(
      "on forever()\nrepeat\nend repeat\nend forever\nproperty p : forever()\n"
      "on process(input)\nreturn p\nend process\n",
      "", options);
  EXPECT_EQ(outcome.ErrorNumber(), -128);
}

TEST(StopHookTest, ScriptsRunToTheEndWhenNothingAsksToStop) {
  // The options are left at their default, with no hook set. A thousand turns go well past the
  // hundred at which the earlier hook stops a script.
  EXPECT_EQ(RunBody("set n to 0\nrepeat 1000 times\nset n to n + 1\nend repeat\nreturn n").text(), "1000");
}

// A script kept to itself acts on nothing outside: no command runs, no file
// is written, no dialog shows; each raises -10004 that a `try` may catch.
TEST(ReachTest, AScriptKeptToItselfTouchesNothing) {
  TempDir dir;
  // The file lies in a directory made for this test, so if it exists at the end, one of the
  // attempts created it.
  const std::string path = dir.path() + "/touched";
  applescript::RunOptions options;
  options.reach = applescript::Reach::kNothing;
  // Writing is tried both through open for access and directly by write, since either could create
  // the file. The clipboard and the dialog are covered by the error number alone.
  const std::string attempts[] = {
      "do shell script \"touch " + path + "\"",
      "set f to POSIX file \"" + path + "\"\nset r to open for access f with write permission\nwrite \"x\" to r",
      "write \"x\" to POSIX file \"" + path + "\"",
      "set the clipboard to \"x\"",
      "display dialog \"x\"",
  };
  for (const std::string& attempt : attempts) {
    // The added return gives an attempt that gets through a normal reply and error number 0, which
    // the check below then reports.
    const ProcessOutcome outcome = RunBody(attempt + "\nreturn 1", "", options);
    EXPECT_EQ(outcome.ErrorNumber(), -10004) << attempt << ": " << outcome.ErrorMessage();
  }
  // The error numbers alone would not show that nothing happened before the error was raised; the
  // missing file does, for all three attempts that name it.
  EXPECT_FALSE(std::filesystem::exists(path));
  // The command is harmless on purpose: the refusal depends on which command it is and not on what
  // it would run, and the message names the command.
  EXPECT_EQ(RunBody("try\ndo shell script \"true\"\non error m number n\nreturn m & n\nend try", "", options).text(),
            "The command “do shell script” is not allowed here.-10004");
  // Everything within the script still works.
  EXPECT_EQ(RunBody("return ((count words of input) as text) & (round 2.5)", "a b c", options).text(), "32");
}

}  // namespace
}  // namespace vantrel::test
