virlalex -help
