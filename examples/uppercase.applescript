-- Make Uppercase: the selection in capitals, letters of every alphabet,
-- through the shell. Without altering line endings the answer comes back
-- exactly as the command wrote it, a final line break included.
on process(input)
	if input is "" then return ""
	set command to "printf '%s' " & quoted form of input & " | LC_ALL=C.UTF-8 sed 's/.*/\\U&/'"
	return do shell script command without altering line endings
end process
