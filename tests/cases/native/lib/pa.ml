let greeting = "from Pa"
