let l = [`Bbjigeig; `Abztdzhr]
