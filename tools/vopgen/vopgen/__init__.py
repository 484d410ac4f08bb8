"""The interface generator's library: table model, reader and checks, text
assembly (schemas, function types, node metadata) and the table formatter."""
