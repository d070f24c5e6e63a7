-- Wrap in Quotes: the selection between typographic double quotes.
property openingQuote : "“"
property closingQuote : "”"

on process(input)
	return openingQuote & input & closingQuote
end process
