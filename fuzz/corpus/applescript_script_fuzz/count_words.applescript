(* Count Words: replaces the selection with the number of its words, and
   says how many lines they were on. *)
on process(input)
	set wordCount to count of words of input
	set lineCount to count of paragraphs of input
	if wordCount is 1 then
		set answer to "1 word"
	else
		set answer to (wordCount as text) & " words"
	end if
	if lineCount is 1 then
		return answer & " on 1 line"
	end if
	return answer & " on " & lineCount & " lines"
end process
