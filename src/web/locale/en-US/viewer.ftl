# Velira PDF viewer texts (en-US)
