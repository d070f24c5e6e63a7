-- Make Uppercase: the selection in capitals, letters of every alphabet,
-- through the shell. The x printed after the text keeps a final line break,
-- which do shell script would otherwise take off.
on process(input)
	if input is "" then return ""
	set command to "printf '%s' " & quoted form of input & " | LC_ALL=C.UTF-8 sed 's/.*/\\U&/'; printf x"
	set answer to do shell script command without altering line endings
	return text 1 thru -2 of answer
end process
