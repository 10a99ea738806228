exception E of _
