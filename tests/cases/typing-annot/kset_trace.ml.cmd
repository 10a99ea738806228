sh -c 'WENDLE_DEBUG_KSET= virlaopt -i -nopervasives kset_trace.ml'
