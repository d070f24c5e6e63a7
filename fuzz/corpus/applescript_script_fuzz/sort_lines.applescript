-- Sort Lines: the selected lines in alphabetical order, capitals and small
-- letters alike, by a merge sort.
on process(input)
	set theLines to paragraphs of input
	set sortedLines to mergeSort(theLines)
	set savedDelimiters to AppleScript's text item delimiters
	set AppleScript's text item delimiters to linefeed
	set answer to sortedLines as text
	set AppleScript's text item delimiters to savedDelimiters
	-- Keep the final line break the selection had.
	if input ends with linefeed or input ends with return then set answer to answer & linefeed
	return answer
end process

on mergeSort(theList)
	set n to count of theList
	if n ≤ 1 then return theList
	set middle to n div 2
	set leftHalf to mergeSort(items 1 thru middle of theList)
	set rightHalf to mergeSort(items (middle + 1) thru n of theList)
	return merge(leftHalf, rightHalf)
end mergeSort

on merge(leftHalf, rightHalf)
	set merged to {}
	set i to 1
	set j to 1
	set leftCount to count of leftHalf
	set rightCount to count of rightHalf
	repeat while i ≤ leftCount and j ≤ rightCount
		if item j of rightHalf < item i of leftHalf then
			set end of merged to item j of rightHalf
			set j to j + 1
		else
			set end of merged to item i of leftHalf
			set i to i + 1
		end if
	end repeat
	repeat with k from i to leftCount
		set end of merged to item k of leftHalf
	end repeat
	repeat with k from j to rightCount
		set end of merged to item k of rightHalf
	end repeat
	return merged
end merge
