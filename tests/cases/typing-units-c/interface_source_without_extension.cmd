sh -c 'cd units && virlaopt -c -nopervasives -impl noext'
