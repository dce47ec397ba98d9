// PreClean
