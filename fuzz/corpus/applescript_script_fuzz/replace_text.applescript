-- Straighten Quotes: typographic quotes in the selection replaced by plain
-- ones, with text item delimiters doing the search and replace.
on process(input)
	set answer to replaceText(input, {"“", "”", "„"}, quote)
	return replaceText(answer, {"‘", "’"}, "'")
end process

-- Every occurrence of any of `searchTexts` in `theText` replaced by `replacement`.
to replaceText(theText, searchTexts, replacement)
	set savedDelimiters to AppleScript's text item delimiters
	set AppleScript's text item delimiters to searchTexts
	set pieces to text items of theText
	set AppleScript's text item delimiters to replacement
	set answer to pieces as text
	set AppleScript's text item delimiters to savedDelimiters
	return answer
end replaceText
