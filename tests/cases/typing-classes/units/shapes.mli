class virtual shape : object method virtual area : float method name : string end
class square : float -> object inherit shape method area : float end
class type named = object method name : string end
