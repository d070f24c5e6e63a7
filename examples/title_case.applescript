-- Title Case: the first letter of every word a capital, the rest as it was.
property lowerLetters : "abcdefghijklmnopqrstuvwxyz"
property upperLetters : "ABCDEFGHIJKLMNOPQRSTUVWXYZ"

on process(input)
	set savedDelimiters to AppleScript's text item delimiters
	set newLines to {}
	repeat with theLine in paragraphs of input
		set end of newLines to capitalizeWords(contents of theLine)
	end repeat
	set AppleScript's text item delimiters to linefeed
	set answer to newLines as text
	set AppleScript's text item delimiters to savedDelimiters
	if input ends with linefeed or input ends with return then set answer to answer & linefeed
	return answer
end process

on capitalizeWords(theLine)
	set AppleScript's text item delimiters to space
	set newWords to {}
	repeat with theWord in text items of theLine
		set end of newWords to capitalize(contents of theWord)
	end repeat
	return newWords as text
end capitalizeWords

-- Letters are found without regard to case, so a capital maps to itself.
on capitalize(theWord)
	if theWord is "" then return ""
	set position to offset of (character 1 of theWord) in lowerLetters
	if position is 0 then return theWord
	set firstLetter to character position of upperLetters
	if length of theWord is 1 then return firstLetter
	return firstLetter & (text 2 thru -1 of theWord)
end capitalize
