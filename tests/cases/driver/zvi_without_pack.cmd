virlaopt a.zvi
