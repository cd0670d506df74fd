UPDATE varndownloadProgress SET queueId = :queueId, chunckObject = :chunckObject, lastDate = :lastDate WHERE id = :id
