virlalex -version
