// PageAssembly
